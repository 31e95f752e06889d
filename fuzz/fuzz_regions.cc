// libFuzzer target for the region and BED parsers and region cutting.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzRegions(data, size);
}
