/*
 * Checks three of the shared writer helpers with tables of cases: finding a source feature,
 * counting bases and grouping letters. Records are built from plain symbols by makeRecord, and a
 * failure is labelled with the description of its case.
 */
#include "formats/annotated/flat_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "formats/annotated/feature_keys.h"

namespace {

TEST(FlatWriter, SourceFeature) {
  const Alphabet dna = alphabetNamed("dna2");
  const struct {
    const char* description;
    std::optional<std::vector<std::string>> keys;
    bool expected;
  } cases[] = {
      {"no feature list", std::nullopt, false},
      {"an empty list", std::vector<std::string>{}, false},
      {"other keys only", std::vector<std::string>{"gene", "CDS"}, false},
      {"a source among others", std::vector<std::string>{"gene", "source"}, true},
  };
  FeatureKeyTable keys;  // free-text keys: each name is a key of its own
  for (const auto& c : cases) {
    Sequence record = makeRecord(dna, "r", "ACGT");
    // Keeps a record without a feature list apart from one whose list is empty; hasSourceFeature
    // answers false for both, but by different paths.
    if (c.keys) {
      record.features.emplace();
      for (const std::string& key : *c.keys) {
        Feature feature;
        // The feature stores the table's address and an index into it, so the table is declared
        // outside the loop and outlives the records.
        feature.keyTable = &keys;
        feature.key = addFeatureKey(keys, key);
        record.features->items.push_back(feature);
      }
    }
    EXPECT_EQ(hasSourceFeature(record), c.expected) << c.description;
  }
}

TEST(FlatWriter, BaseCounts) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* description;
    std::string symbols;
    std::uint32_t length;  // positions to count
    unsigned long a, c, g, t;
  } cases[] = {
      {"no letters", "", 0, 0, 0, 0, 0},
      {"either case counts, others do not", "AaCcGgTtNU-", 11, 2, 2, 2, 2},
      {"only the first `length` positions", "AACCGGTT", 3, 2, 1, 0, 0},
      {"a length past the codes stops at them", "ACGT", 10, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    // In the mixed-case row each base is counted twice, and N, U and the gap are left out. With
    // length 3, "AACCGGTT" is counted as AAC, giving two A and one C.
    const BaseCounts counts = countBases(makeRecord(ascii, "r", c.symbols), c.length);
    EXPECT_EQ(counts.a, c.a) << c.description;
    EXPECT_EQ(counts.c, c.c) << c.description;
    EXPECT_EQ(counts.g, c.g) << c.description;
    EXPECT_EQ(counts.t, c.t) << c.description;
  }
  Sequence noAlphabet = makeRecord(ascii, "r", "ACGT");
  // The codes stay in place, so a count of zero can come only from the missing alphabet.
  noAlphabet.alphabet = nullptr;
  EXPECT_EQ(countBases(noAlphabet, 4).a, 0u) << "no alphabet: nothing to count";
}

TEST(FlatWriter, LowerCaseGroups) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* description;
    std::string symbols;
    std::string expected;
  } cases[] = {
      {"none", "", ""},
      {"one letter", "A", " a"},
      {"exactly one group", "ACGTACGTAC", " acgtacgtac"},
      {"a second group", "ACGTACGTACG", " acgtacgtac g"},
      {"lower case and other bytes as they are", "aN-*", " an-*"},
  };
  for (const auto& c : cases) {
    const Sequence record = makeRecord(ascii, "r", c.symbols);
    // Ample for these cases: the longest has 11 letters and takes 13 bytes with its two blanks.
    char line[64];
    const char* end = putLowerCaseGroups(line, ascii, record.codes.data(), record.length);
    // The string is built from the returned end, since the function writes no terminator; this
    // also checks the returned pointer.
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(end - line)), c.expected) << c.description;
  }
}

}  // namespace
