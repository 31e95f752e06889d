#include "core/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST(FindBytes, AgreesWithAPlainSearch) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::size_t n = random() % 100, m = 1 + random() % 8;
    int letters = 1 + static_cast<int>(random() % 4);
    std::string hay, needle;
    for (std::size_t i = 0; i < n; ++i) hay.push_back(static_cast<char>('A' + random() % letters));
    for (std::size_t i = 0; i < m; ++i) needle.push_back(static_cast<char>('A' + random() % letters));
    SCOPED_TRACE(needle + " in " + hay);
    std::size_t want = hay.find(needle);
    const std::uint8_t* got = findBytes(bytes(hay), hay.size(), bytes(needle), needle.size());
    if (want == std::string::npos) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(static_cast<std::size_t>(got - bytes(hay)), want);
    }
  }
}

}  // namespace
