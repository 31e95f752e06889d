#include "ops/record_filter.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace {

TEST(NameSet, HoldsEachNameOnceAndCountsThoseFound) {
  NameSet set;
  addNameLines(set, "r1 extra words\n\n  r2\t9\nr1\r\nr3\n   \n");
  EXPECT_EQ(nameCount(set), 3u);
  EXPECT_TRUE(findName(set, "r1"));
  EXPECT_TRUE(findName(set, "r3"));
  EXPECT_FALSE(findName(set, "r"));
  EXPECT_FALSE(findName(set, "r1 extra"));
  EXPECT_EQ(namesNotFound(set), 1u);
}

TEST(NameSet, GrowsPastItsFirstTable) {
  NameSet set;
  for (int i = 0; i < 5000; ++i) addName(set, "n" + std::to_string(i));
  for (int i = 0; i < 5000; i += 2) EXPECT_TRUE(findName(set, "n" + std::to_string(i)));
  EXPECT_FALSE(findName(set, "n5000"));
  EXPECT_EQ(nameCount(set), 5000u);
  EXPECT_EQ(namesNotFound(set), 2500u);
}

TEST(NameSet, EmptySetFindsNothing) {
  NameSet set;
  EXPECT_FALSE(findName(set, ""));
  EXPECT_EQ(nameCount(set), 0u);
}

// Names are added a batch at a time: where a name falls in its batch, and a
// name that repeats inside one batch or across two, change nothing.
TEST(NameSet, AddsLinesInBatchesAsOneByOne) {
  const struct {
    const char* what;
    int names;
    int repeatEvery;  // every so many lines repeats the name of the line before (0: none)
    int blankEvery;   // every so many lines is blank (0: none)
  } cases[] = {
      {"one batch less a name", 31, 0, 0},
      {"one batch", 32, 0, 0},
      {"one batch and a name", 33, 0, 0},
      {"a name repeated on the next line, across batch borders too", 200, 3, 0},
      {"blank lines between", 200, 0, 4},
      {"past the first table, repeats and blank lines", 5000, 7, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    NameSet one;
    for (int i = 0; i < c.names; ++i) {
      const bool repeat = c.repeatEvery != 0 && i > 0 && i % c.repeatEvery == 0;
      const std::string name = "n" + std::to_string(repeat ? i - 1 : i);
      if (c.blankEvery != 0 && i % c.blankEvery == 0) text += "  \n";
      text += name + " more\n";
      addName(one, name);
    }
    NameSet batched;
    addNameLines(batched, text);
    EXPECT_EQ(batched.text, one.text);
    EXPECT_EQ(batched.starts, one.starts);
    EXPECT_EQ(nameCount(batched), nameCount(one));
    for (int i = 0; i <= c.names; ++i) EXPECT_EQ(findName(batched, "n" + std::to_string(i)), findName(one, "n" + std::to_string(i)));
  }
}

TEST(NameSet, FetchingAheadChangesNothing) {
  NameSet empty;
  const std::vector<std::string_view> one{"n1"};
  prefetchNames(empty, one);
  EXPECT_EQ(nameCount(empty), 0u);
  NameSet set;
  for (int i = 0; i < 3000; ++i) addName(set, "n" + std::to_string(i));
  // Names held and names not held (whose first slot may hold another), in
  // batches of every size about the one it fetches at a time.
  std::vector<std::string> text;
  for (int i = 0; i < 6000; ++i) text.push_back("n" + std::to_string(i));
  const std::vector<std::string_view> names(text.begin(), text.end());
  for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 6000u}) prefetchNames(set, std::span(names).first(n));
  EXPECT_EQ(namesNotFound(set), 3000u);
  EXPECT_TRUE(findName(set, "n2999"));
  EXPECT_FALSE(findName(set, "n3000"));
}

struct FilterCase {
  const char* description;
  bool list;
  const char* pattern;
  bool invert;
  std::optional<std::uint32_t> min, max;
  std::vector<std::string> kept;
};

TEST(RecordFilter, SelectsByNameAndLength) {
  const Alphabet ascii = alphabetNamed("ascii");
  const FilterCase cases[] = {
      {"listed names", true, nullptr, false, std::nullopt, std::nullopt, {"a1", "c3"}},
      {"the others", true, nullptr, true, std::nullopt, std::nullopt, {"b22", "<none>"}},
      {"pattern anywhere in the name", false, "[0-9]{2}", false, std::nullopt, std::nullopt, {"b22"}},
      {"list and pattern both", true, "^c", false, std::nullopt, std::nullopt, {"c3"}},
      {"inverted pattern keeps the nameless", false, "[abc]", true, std::nullopt, std::nullopt, {"<none>"}},
      {"at least 2", false, nullptr, false, 2, std::nullopt, {"b22", "c3"}},
      {"at most 2", false, nullptr, false, std::nullopt, 2, {"a1", "b22", "<none>"}},
      {"between, names inverted, length not", true, nullptr, true, 1, 2, {"b22"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.description);
    SequenceSet batch;
    batch.sequences.push_back(makeRecord(ascii, "a1", "A"));
    batch.sequences.push_back(makeRecord(ascii, "b22", "AA"));
    batch.sequences.push_back(makeRecord(ascii, "c3", "AAA"));
    batch.sequences.push_back(makeRecord(ascii, std::nullopt, ""));
    RecordFilter filter;
    if (c.list) addNameLines(filter.names.emplace(), "a1\nc3\nzz\n");
    std::optional<Regex> regex;
    if (c.pattern != nullptr) filter.namePattern = &regex.emplace(c.pattern, Regex::Answer::yesOrNo);
    filter.invert = c.invert;
    filter.minLength = c.min;
    filter.maxLength = c.max;
    selectRecords(filter, batch);
    std::vector<std::string> kept;
    for (const Sequence& s : batch.sequences) kept.push_back(s.name.value_or("<none>"));
    EXPECT_EQ(kept, c.kept);
    if (c.list) {
      EXPECT_EQ(namesNotFound(*filter.names), 1u);
    }
  }
}

}  // namespace
