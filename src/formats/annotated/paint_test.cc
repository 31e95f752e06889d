#include "formats/annotated/paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

Feature feature(const char* key, const char* location) { return makeFeature(featureKeys("gb"), key, location); }

Sequence withFeatures(std::uint32_t length, std::vector<Feature> features) {
  Sequence s;
  s.length = length;
  s.features.emplace();
  s.features->items = std::move(features);
  return s;
}

TEST(PaintFeatures, Pictures) {
  const struct {
    const char* what;
    std::uint32_t length;
    std::vector<Feature> features;
    const char* expected;
  } cases[] = {
      {"forward CDS of two segments", 30, {feature("CDS", "join(11..15,21..25)")},
       "..........(EEE)DIIIA(EEE)....."},
      {"complement CDS", 12, {feature("CDS", "complement(join(2..4,8..10))")}, ".(C)AID(C).."},
      {"complement mRNA", 14, {feature("mRNA", "complement(join(2..5,10..13))")}, ".SMMMAIIDMMMB."},
      {"forward mRNA of three segments", 16, {feature("mRNA", "join(1..3,6..7,10..12)")},
       "BMMDAMMDAMMS...."},
      {"gaps of one and two positions", 10, {feature("CDS", "join(1..2,4..5,8..9)")}, "()A()DA()."},
      {"adjacent segments have no gap", 6, {feature("CDS", "join(1..3,4..6)")}, "(E)(E)"},
      {"single base shows its end slot", 5, {feature("CDS", "3")}, "..)..", },
      {"keys without paint", 6, {feature("gene", "1..6"), feature("source", "1..6")}, "......"},
      {"later feature wins", 10, {feature("promoter", "1..6"), feature("terminator", "4..8")}, "---sssss.."},
      {"each part in its own complement(): painted as complement(join())", 8,
       {feature("CDS", "join(complement(5..6),complement(1..2))")}, "()AD().."},
      {"past the end", 6, {feature("CDS", "join(2..3,5..9)")}, ".()A(E"},
      {"wholly past the end", 4, {feature("CDS", "join(5..6,8..9)")}, "...."},
      {"a wrapped 0 start", 7, {feature("variation", "join(1..2,0..3,5..6)")}, "VVV.VV."},
      {"a wrapped 0 first start is an invalid range", 5, {feature("variation", "0..3,4")}, "....."},
      {"promoter on the complement strand", 7, {feature("promoter", "complement(2..6)")}, ".<----."},
      // Mixed strands: each segment with its own strand's half; no gap between strands.
      {"trans-spliced CDS", 20, {feature("CDS", "join(complement(2..4),9..11,15..17)")},
       ".(C)....(E)DIA(E)..."},
      {"mixed, complement pair listed right to left", 14,
       {feature("CDS", "join(complement(9..11),complement(2..4),13..14)")}, ".(C)AIID(C).()"},
      {"mixed and overlapping", 8, {feature("CDS", "join(1..4,complement(3..6))")}, "(E(CC)..",},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence s = withFeatures(c.length, c.features);
    paintFeatures(s);
    ASSERT_TRUE(s.assignment);
    EXPECT_EQ(*s.assignment, c.expected);
    paintFeatures(s);  // painting again changes nothing
    EXPECT_EQ(*s.assignment, c.expected);
  }
}

TEST(PaintFeatures, OnlyFeaturesCreateTheLine) {
  Sequence none;
  none.length = 4;
  paintFeatures(none);
  EXPECT_FALSE(none.assignment);

  Sequence empty = withFeatures(4, {});
  paintFeatures(empty);
  EXPECT_FALSE(empty.assignment);

  Sequence zero = withFeatures(0, {feature("CDS", "1..3")});
  paintFeatures(zero);
  EXPECT_EQ(zero.assignment, "");
}

TEST(PaintFeature, KeepsWhatTheLineHolds) {
  Sequence s;
  s.length = 6;
  s.assignment = "abcdef";
  paintFeature(s, feature("CDS", "2..4"));
  EXPECT_EQ(s.assignment, "a(E)ef");
  Feature noSegments = feature("CDS", "");
  paintFeature(s, noSegments);
  EXPECT_EQ(s.assignment, "a(E)ef");
}

TEST(PaintFeature, RepeatsVocabulary) {
  FeatureKeyTable repeats;
  setUpFeatureKeys(repeats, "repeats");
  Feature f;
  f.keyTable = &repeats;
  f.key = 2;  // inverted
  scanLocation("complement(join(1..2,5..6))", f);
  Sequence s;
  s.length = 7;
  paintFeature(s, f);
  EXPECT_EQ(s.assignment, "II..II.");
}

}  // namespace
