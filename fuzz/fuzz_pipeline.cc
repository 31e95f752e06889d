// libFuzzer target for the whole pipeline.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzPipeline(data, size);
}
