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
    Keep keep;
    std::vector<std::string> expected;
  } cases[] = {
      {"RNA", Keep::matching, {"misc_RNA", "mRNA", "tRNA", "precursor_RNA", "rRNA", "scRNA", "snRNA"}},
      {"^gene$", Keep::matching, {"gene"}},
      {"gene", Keep::matching, {"gene"}},
      {"CDS", Keep::matching, {"CDS", "CDS"}},
      {"cds", Keep::matching, {}},
      {"", Keep::matching, all},
      {"misc_feature", Keep::matching, {"misc_feature"}},
      {"RNA|CDS", Keep::others, {"gene", "source", "misc_feature"}},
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
    Regex pattern(c.pattern, Regex::Answer::yesOrNo);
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
  Regex any("", Regex::Answer::yesOrNo);
  selectFeatures(set, any, Keep::matching);
  EXPECT_TRUE(set.sequences[0].features->items.empty());
}

TEST(SelectFeatures, QualifierPatternMustMatchAsWell) {
  FeatureKeyTable table;
  setUpFeatureKeys(table, "gb");
  const struct {
    const char* key;
    std::optional<std::string> qualifiers;
  } features[] = {
      {"gene", "/gene=\"lacZ\"\n/locus_tag=\"b0344\""},
      {"CDS", "/gene=\"lacZ\"\n/locus_tag=\"b0344\""},
      {"CDS", "/gene=\"lacY\"\n/locus_tag=\"b0343\""},
      {"CDS", std::nullopt},
      {"CDS", "/gene=\"lacZ2\""},
  };
  const struct {
    const char* what;
    const char* key;
    const char* qualifiers;
    Keep keep;
    std::vector<int> kept;
  } cases[] = {
      {"gene name and key", "CDS", "/gene=\"lacZ\"", Keep::matching, {1}},
      {"any key", ".", "/locus_tag=\"b03[0-9]{2}\"", Keep::matching, {0, 1, 2}},
      {"the text spans the lines", "CDS", "lacY.*b0343", Keep::matching, {2}},
      {"removing the matches", "CDS", "lacZ", Keep::others, {0, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SequenceSet set;
    set.sequences.resize(1);
    set.sequences[0].features.emplace();
    for (const auto& f : features) {
      Feature feature;
      feature.keyTable = &table;
      feature.key = findFeatureKey(table, f.key);
      feature.qualifiers = f.qualifiers;
      set.sequences[0].features->items.push_back(feature);
    }
    Regex key(c.key, Regex::Answer::yesOrNo), qualifiers(c.qualifiers, Regex::Answer::yesOrNo);
    ASSERT_TRUE(key.ok() && qualifiers.ok());
    std::vector<std::optional<std::string>> expected;
    for (int i : c.kept) expected.push_back(features[i].qualifiers);
    selectFeatures(set, FeatureFilter{&key, &qualifiers, c.keep});
    std::vector<std::optional<std::string>> got;
    for (const Feature& f : set.sequences[0].features->items) got.push_back(f.qualifiers);
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
