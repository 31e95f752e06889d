// libFuzzer target for the .fai builder, parser and reading through a forged index.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzzFai(data, size); }
