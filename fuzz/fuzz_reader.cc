// libFuzzer target for one reader, named by SEQCUT_FUZZ_READER at build time.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzReader(SEQCUT_FUZZ_READER, data, size);
}
