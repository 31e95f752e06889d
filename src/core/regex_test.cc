#include "core/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Hit {
  std::size_t start, end;
};

std::optional<Hit> find(const Regex& r, const std::string& text, std::size_t from, bool notBol) {
  std::size_t s, e;
  if (!r.find(text.c_str(), from, text.size(), notBol, s, e)) return std::nullopt;
  return Hit{s, e};
}

TEST(Regex, LeftmostLongestWithAbsoluteOffsets) {
  const struct {
    const char* pattern;
    const char* text;
    std::size_t from;
    bool notBol;
    long start, end;  // -1: no match
  } cases[] = {
      {"ACG", "AACGTTACGT", 1, false, 1, 4},
      {"ACG", "AACGTTACGT", 4, true, 6, 9},
      {"GA[AT]+TC", "CCGAATTTCGATC", 0, false, 2, 9},
      {"A|AC", "xACx", 0, false, 1, 3},            // POSIX: the longest alternative
      {"^AC", "GACG", 1, false, 1, 3},             // "^" holds where the search starts
      {"^AC", "GACG", 1, true, -1, -1},            // but not with notBol
      {"G$", "ACG", 0, false, 2, 3},
      {"T", "ACG", 0, false, -1, -1},
      {"CG", "ACG", 3, true, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    Regex r(c.pattern);
    ASSERT_TRUE(r.ok());
    auto hit = find(r, c.text, c.from, c.notBol);
    if (c.start < 0) {
      EXPECT_FALSE(hit);
    } else {
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->start, static_cast<std::size_t>(c.start));
      EXPECT_EQ(hit->end, static_cast<std::size_t>(c.end));
    }
  }
}

TEST(Regex, ShortcutsAgreeWithTheMatcher) {
  // The same question asked of the C library's matcher through a pattern
  // that takes no shortcut.
  const std::string texts[] = {std::string("AB\0CD\nEF", 8), std::string("\0\0A", 3), "", "GAATTCGAATTC",
                               std::string("x\0", 2), "GAATT"};
  const char* pairs[][2] = {{".+", "(.+)"}, {".*", "(.*)"}, {"GAATTC", "(GAATTC)"}, {"T", "(T)"}};
  for (const auto& pair : pairs) {
    Regex fast(pair[0]), slow(pair[1]);
    for (const std::string& text : texts) {
      for (std::size_t from = 0; from <= text.size(); ++from) {
        for (bool notBol : {false, true}) {
          SCOPED_TRACE(std::string(pair[0]) + " from " + std::to_string(from));
          auto a = find(fast, text, from, notBol);
          auto b = find(slow, text, from, notBol);
          ASSERT_EQ(a.has_value(), b.has_value());
          if (a) {
            EXPECT_EQ(a->start, b->start);
            EXPECT_EQ(a->end, b->end);
          }
        }
      }
    }
  }
}

TEST(Regex, WordBoundariesSeeTheSearchStartAsTheTextStart) {
  // Each search looks at its own rest of the text, nothing before it.
  Regex r("\\<CG");
  ASSERT_TRUE(r.ok());
  auto hit = find(r, "ACGCG", 1, true);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->start, 1u);
}

TEST(Regex, ReportsPatternsThatDoNotCompile) {
  Regex r("a(b");
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  std::size_t s, e;
  EXPECT_FALSE(r.find("ab", 0, 2, false, s, e));
}

TEST(Regex, MatchesAnywhereForSelection) {
  Regex rna("RNA", true);
  EXPECT_TRUE(rna.matches("misc_RNA"));
  EXPECT_FALSE(rna.matches("CDS"));
  Regex empty("", true);
  EXPECT_TRUE(empty.matches("gene"));
}

}  // namespace
