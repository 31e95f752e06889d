// Replays every input kept under fuzz/regressions/<target>/: each once made a
// fuzz target crash, hang or leak, and must now run through cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_entry.h"

namespace {

std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
  namespace fs = std::filesystem;
  fs::path root = SEQCUT_FUZZ_REGRESSIONS;
  if (!fs::exists(root)) GTEST_SKIP() << "no regression inputs";
  for (const auto& target : fs::directory_iterator(root)) {
    if (!target.is_directory()) continue;
    std::string name = target.path().filename().string();
    for (const auto& file : fs::directory_iterator(target.path())) {
      if (!file.is_regular_file() || file.path().filename().string()[0] == '.') continue;
      SCOPED_TRACE(file.path().string());
      std::vector<std::uint8_t> data = slurp(file.path());
      testing::internal::CaptureStderr();  // warnings are expected; crashes are not
      if (name == "pipeline") {
        fuzzPipeline(data.data(), data.size());
      } else if (name == "regex") {
        fuzzRegex(data.data(), data.size());
      } else if (name == "fastq") {
        fuzzFastq(data.data(), data.size());
      } else if (name == "location") {
        fuzzLocation(data.data(), data.size());
      } else if (name == "fai") {
        fuzzFai(data.data(), data.size());
      } else if (name == "gff3") {
        fuzzGff3(data.data(), data.size());
      } else if (name == "regions") {
        fuzzRegions(data.data(), data.size());
      } else {
        fuzzReader(name.c_str(), data.data(), data.size());
      }
      testing::internal::GetCapturedStderr();
    }
  }
}

}  // namespace
