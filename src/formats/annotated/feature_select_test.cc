#include "formats/annotated/feature_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"

namespace {

std::vector<std::string> keysOf(const Sequence& s) {
  std::vector<std::string> names;
  for (const Feature& f : s.features->items) names.push_back(keyName(f));
  return names;
}

TEST(SelectFeatures, KeepsOrRemovesByKeyName) {
  FeatureKeyTable table;
  setUpFeatureKeys(table, "gb");
  const std::vector<std::string> all = {"CDS", "gene", "misc_RNA", "mRNA", "source", "tRNA", "misc_feature",
                                        "precursor_RNA", "rRNA", "scRNA", "snRNA", "CDS"};
  const struct {
    const char* pattern;
    bool keep;
    std::vector<std::string> expected;
  } cases[] = {
      {"RNA", true, {"misc_RNA", "mRNA", "tRNA", "precursor_RNA", "rRNA", "scRNA", "snRNA"}},
      {"^gene$", true, {"gene"}},
      {"gene", true, {"gene"}},
      {"CDS", true, {"CDS", "CDS"}},
      {"cds", true, {}},
      {"", true, all},
      {"misc_feature", true, {"misc_feature"}},
      {"RNA|CDS", false, {"gene", "source", "misc_feature"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    SequenceSet set;
    set.sequences.resize(3);
    set.sequences[1].features.emplace();
    set.sequences[2].features.emplace();
    for (const std::string& name : all) {
      Feature f;
      f.keyTable = &table;
      f.key = findFeatureKey(table, name);
      f.qualifiers = name;
      set.sequences[1].features->items.push_back(f);
    }
    Regex pattern(c.pattern, true);
    ASSERT_TRUE(pattern.ok());
    selectFeatures(set, pattern, c.keep);
    EXPECT_FALSE(set.sequences[0].features);
    ASSERT_TRUE(set.sequences[1].features);
    EXPECT_EQ(keysOf(set.sequences[1]), c.expected);
    for (const Feature& f : set.sequences[1].features->items) EXPECT_EQ(f.qualifiers, keyName(f));
    ASSERT_TRUE(set.sequences[2].features);
    EXPECT_TRUE(set.sequences[2].features->items.empty());
  }
}

TEST(SelectFeatures, FeaturesWithoutANameNeverMatch) {
  SequenceSet set;
  set.sequences.resize(1);
  set.sequences[0].features.emplace();
  set.sequences[0].features->items.resize(2);  // no key table
  Regex any("", true);
  selectFeatures(set, any, true);
  EXPECT_TRUE(set.sequences[0].features->items.empty());
}

}  // namespace
