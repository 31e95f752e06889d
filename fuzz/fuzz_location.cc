// libFuzzer target for location texts and the operations on features.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzLocation(data, size);
}
