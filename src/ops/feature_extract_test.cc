#include "ops/feature_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

Feature cds(std::uint16_t strand, std::vector<Segment> segments) {
  return fewKeysFeature(1, strand, std::move(segments), "/gene=\"x\"");  // 1: CDS
}

std::string reverseComplemented(std::string_view text) {
  std::string out(text.rbegin(), text.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : c;
  return out;
}

std::string segmentsOf(const Sequence& piece) {
  std::string out;
  if (!piece.features || piece.features->items.size() != 1) return "<no single feature>";
  for (const Segment& s : piece.features->items[0].segments)
    out += (out.empty() ? "" : ",") + std::to_string(s.start) + "-" + std::to_string(s.end);
  return out;
}

// 20 positions, every 4-letter stretch different enough to tell pieces apart.
constexpr std::string_view kSource = "ACGGTCAATGCTTAGCCATG";

TEST(ExtractFeature, FlanksStrandsAndCuts) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const std::string src(kSource);
  const struct {
    const char* what;
    std::uint16_t strand;
    std::vector<Segment> segments;
    std::uint32_t b, e;
    std::string name, symbols, segments_;
  } cases[] = {
      {"forward with flanks", 0, {{5, 9}}, 2, 3, "s_CDS_6-10", src.substr(3, 10), "2-6"},
      {"complement with flanks", 1, {{5, 9}}, 2, 3, "s_CDS_10-6_C",
       reverseComplemented(src.substr(2, 10)), "2-6"},
      {"no flanks keeps what lies between segments", 0, {{2, 4}, {8, 10}}, 0, 0, "s_CDS_3-11",
       src.substr(2, 9), "0-2,6-8"},
      {"left flank cut at the start", 0, {{1, 3}}, 5, 0, "s_CDS_2-4", src.substr(0, 4), "1-3"},
      {"right flank cut at the end", 0, {{17, 18}}, 0, 5, "s_CDS_18-19", src.substr(17), "0-1"},
      {"complement flanks swap sides", 1, {{1, 3}}, 5, 1, "s_CDS_4-2_C",
       reverseComplemented(src.substr(0, 9)), "5-7"},
      {"feature reaching past the end", 0, {{15, 30}}, 0, 2, "s_CDS_16-31", src.substr(15), "0-4"},
      {"feature wholly past the end", 0, {{25, 30}}, 1, 1, "s_CDS_26-31", "", ""},
      {"segment partly past the end", 0, {{2, 4}, {18, 25}}, 0, 0, "s_CDS_3-26", src.substr(2),
       "0-2,16-17"},
      {"complement(join()) listed right to left is read part by part", 1, {{12, 14}, {2, 4}}, 0, 0,
       "s_CDS_5-13_C", reverseComplemented(src.substr(12, 3) + src.substr(2, 3)), "0-2,3-5"},
      {"read part by part with flanks", 1, {{12, 14}, {2, 4}}, 1, 2, "s_CDS_5-13_C",
       reverseComplemented(src.substr(10, 5) + src.substr(2, 4)), "1-3,4-6"},
      {"a segment back before one already read", 0, {{0, 4}, {9, 12}, {2, 3}}, 0, 0, "s_CDS_1-4",
       src.substr(0, 5) + src.substr(9, 4) + src.substr(2, 2), "0-4,5-8,9-10"},
      {"a join that returns to its start", 0, {{0, 1}, {4, 5}, {8, 9}, {0, 1}}, 1, 1, "s_CDS_1-2",
       src.substr(0, 2) + src.substr(4, 2) + src.substr(8, 2) + src.substr(0, 3), "0-1,2-3,4-5,6-7"},
      {"a step back the long way round the origin is read part by part", 0, {{10, 12}, {3, 5}}, 0, 0,
       "s_CDS_11-6", src.substr(10, 3) + src.substr(3, 3), "0-2,3-5"},
      {"forward across the origin", 0, {{16, 18}, {1, 2}}, 1, 1, "s_CDS_17-3",
       src.substr(15) + src.substr(0, 4), "1-3,6-7"},
      {"complement across the origin", 1, {{14, 15}, {17, 18}, {1, 2}}, 0, 0, "s_CDS_3-15_C",
       reverseComplemented(src.substr(14) + src.substr(0, 3)), "0-1,4-5,7-8"},
      {"one segment across the origin", 0, {{18, 1}}, 0, 0, "s_CDS_19-2",
       src.substr(18) + src.substr(0, 2), "0-3"},
      {"across the origin, flanks cut at both ends", 0, {{18, 1}}, 5, 30, "s_CDS_19-2",
       src.substr(13) + src, "5-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence source = makeRecord(dna2, "s", kSource);
    Sequence piece;
    piece.name = "old";
    extractFeature(piece, source, cds(c.strand, c.segments), c.b, c.e);
    EXPECT_EQ(piece.name, c.name);
    EXPECT_EQ(symbolsOf(piece), c.symbols);
    EXPECT_EQ(piece.length, c.symbols.size());
    EXPECT_EQ(segmentsOf(piece), c.segments_);
    ASSERT_TRUE(piece.features);
    EXPECT_EQ(piece.features->items[0].strand, 0);  // complement pieces read forward
    EXPECT_EQ(piece.comment, "/gene=\"x\"");
    EXPECT_EQ(piece.alphabet, &dna2);
  }
}

TEST(ExtractFeature, RightToLeftComplementEqualsItsAscendingForm) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence source = makeRecord(dna2, "s", kSource);
  Sequence listed, ascending;
  Feature rightToLeft = cds(0, {});
  Feature complementJoin = cds(0, {});
  scanLocation("join(complement(13..15),complement(7..9),complement(3..4))", rightToLeft);
  scanLocation("complement(join(3..4,7..9,13..15))", complementJoin);
  extractFeature(listed, source, rightToLeft, 2, 1);
  extractFeature(ascending, source, complementJoin, 2, 1);
  EXPECT_EQ(listed.name, "s_CDS_15-3_C");
  EXPECT_EQ(ascending.name, "s_CDS_15-3_C");
  EXPECT_EQ(symbolsOf(listed), symbolsOf(ascending));
  EXPECT_EQ(segmentsOf(listed), segmentsOf(ascending));
}

TEST(ExtractFeature, Names) {
  const Alphabet dna2 = alphabetNamed("dna2");
  FeatureKeyTable empty;
  const struct {
    std::optional<std::string> source;
    const FeatureKeyTable* table;
    std::uint32_t key;
    std::string name;
  } cases[] = {
      {"s", &fewFeatureKeys(), 1, "s_CDS_6-10"},
      {std::nullopt, &fewFeatureKeys(), 1, "CDS_6-10"},
      {"s", nullptr, 1, "s_6-10"},
      {"s", &empty, 0, "s_6-10"},    // key outside the table
      {"s", &fewFeatureKeys(), 3, "s_6-10"},
      {std::nullopt, nullptr, 0, "6-10"},
      {"", &fewFeatureKeys(), 2, "_gene_6-10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence source = makeRecord(dna2, c.source, kSource);
    Feature f = cds(0, {{5, 7}, {8, 9}});
    f.keyTable = c.table;
    f.key = c.key;
    Sequence piece;
    extractFeature(piece, source, f, 0, 0);
    EXPECT_EQ(piece.name, c.name);
  }
}

TEST(ExtractFeature, PositionZeroIsNamedZero) {
  // join(0..0,3..4): the 0 is stored as 4294967295 and named as written.
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence source = makeRecord(dna2, "s", kSource);
  Feature f = cds(0, {{4294967295u, 4294967295u}, {2, 3}});
  Sequence piece;
  extractFeature(piece, source, f, 0, 0);
  EXPECT_EQ(piece.name, "s_CDS_0-4");
}

TEST(ExtractFeature, CommentAndAssignment) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence source = makeRecord(dna2, "s", "ACGTAC");
  source.assignment = "ab(<cd";
  Feature f = cds(0, {{1, 3}});
  f.qualifiers = "";
  Sequence piece;
  extractFeature(piece, source, f, 0, 0);
  EXPECT_EQ(piece.comment, "");  // present and empty
  EXPECT_EQ(piece.assignment, "b(<");
  f.qualifiers.reset();
  f.strand = 1;
  extractFeature(piece, source, f, 0, 0);
  EXPECT_FALSE(piece.comment);
  EXPECT_EQ(piece.assignment, ">)b");  // reversed and mirrored
  EXPECT_FALSE(piece.features->items[0].qualifiers);

  Sequence bare = makeRecord(dna2, "s", "ACGTAC");
  extractFeature(piece, bare, f, 0, 0);
  EXPECT_FALSE(piece.assignment);

  // A quality line keeps its kind on the piece and is only reversed.
  source.assignmentKind = AssignmentKind::quality;
  extractFeature(piece, source, f, 0, 0);
  EXPECT_EQ(piece.assignmentKind, AssignmentKind::quality);
  EXPECT_EQ(piece.assignment, "<(b");
}

TEST(ExtractFeature, ComplementWithoutComplementTableStaysForward) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence source = makeRecord(ascii, "s", "ACGTACGTAC");
  Sequence piece;
  testing::internal::CaptureStderr();
  extractFeature(piece, source, cds(1, {{2, 4}, {6, 7}}), 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "reverseComplement warning: Complement not defined sequence s_CDS_8-3.\n");
  EXPECT_EQ(piece.name, "s_CDS_8-3");
  EXPECT_EQ(symbolsOf(piece), "GTACGTA");
  EXPECT_EQ(piece.features->items[0].strand, 1);
  EXPECT_EQ(segmentsOf(piece), "0-2,4-5");
}

TEST(ExtractFeature, PartialMarksFollowTheirEnds) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence source = makeRecord(dna2, "s", kSource);
  const struct {
    const char* what;
    std::uint16_t strand;
    std::vector<Segment> copied;
  } cases[] = {
      {"forward: marks stay", 0, {{2, 4, 0, true, false}, {8, 9, 0, false, true}}},
      // Turned round: the '>' end comes first and starts the piece.
      {"complement: marks swap with the ends", 1, {{2, 3, 0, true, false}, {7, 9, 0, false, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence piece;
    extractFeature(piece, source, cds(c.strand, {{3, 5, 0, true, false}, {9, 10, 0, false, true}}), 2, 2);
    EXPECT_EQ(piece.features->items[0].segments, c.copied);
  }
}

TEST(ExtractFeature, FeatureWithoutSegmentsGivesAnEmptyPiece) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence source = makeRecord(dna2, "s", kSource);
  Sequence piece;
  extractFeature(piece, source, cds(0, {}), 3, 3);
  EXPECT_EQ(piece.name, "s_CDS_0-0");
  EXPECT_EQ(piece.length, 0u);
  EXPECT_EQ(segmentsOf(piece), "");
}

TEST(ExtractFeature, MixedStrandsAlongEachSegmentsOwnStrand) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const std::string src(kSource);
  // join(complement(3..6),10..12,16..17) as the reader gives it.
  Feature mixed = cds(0, {{2, 5, 1, false, false}, {9, 11, 0, false, false}, {15, 16, 0, false, true}});
  mixed.mixedStrands = true;
  const struct {
    const char* what;
    std::uint32_t before, after;
    std::string letters;
    std::string segments;
  } cases[] = {
      {"segments only", 0, 0, reverseComplemented(src.substr(2, 4)) + src.substr(9, 3) + src.substr(15, 2),
       "0-3,4-6,7-8"},
      {"flanks along the first and last segments' strands", 2, 1,
       reverseComplemented(src.substr(2, 6)) + src.substr(9, 3) + src.substr(15, 3), "2-5,6-8,9-10"},
      {"flanks cut at the source's ends", 20, 20,
       reverseComplemented(src.substr(2, 18)) + src.substr(9, 3) + src.substr(15, 5), "14-17,18-20,21-22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence source = makeRecord(dna2, "s", src);
    Sequence piece;
    extractFeature(piece, source, mixed, c.before, c.after);
    EXPECT_EQ(piece.name, "s_CDS_6-17");  // 5' end of the first segment to the 3' end of the last
    EXPECT_EQ(symbolsOf(piece), c.letters);
    EXPECT_EQ(piece.length, c.letters.size());
    EXPECT_EQ(segmentsOf(piece), c.segments);
    const Feature& copy = piece.features->items[0];
    EXPECT_FALSE(copy.mixedStrands);
    EXPECT_EQ(copy.strand, 0);
    EXPECT_TRUE(copy.segments.back().endPartial);
  }
}

TEST(ExtractFeature, MixedStrandsPaintedLineFollowsTheSegments) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence source = makeRecord(dna2, "s", "ACGTACGTAC");
  source.assignment = "0123456789";
  Feature mixed = cds(0, {{1, 3, 1, true, false}, {6, 7, 0, false, false}});
  mixed.mixedStrands = true;
  Sequence piece;
  extractFeature(piece, source, mixed, 0, 0);
  EXPECT_EQ(symbolsOf(piece), "ACGGT");
  EXPECT_EQ(piece.assignment, "32167");
  // '<' stood before the complement segment's low end: its 3' end along its strand.
  EXPECT_FALSE(piece.features->items[0].segments[0].startPartial);
  EXPECT_TRUE(piece.features->items[0].segments[0].endPartial);
}

TEST(ExtractFeature, MixedStrandsWithoutComplementTableWarnOnce) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence source = makeRecord(ascii, "s", "ACGTACGTAC");
  Feature mixed = cds(0, {{1, 3, 1, false, false}, {6, 7, 0, false, false}, {8, 8, 1, false, false}});
  mixed.mixedStrands = true;
  Sequence piece;
  testing::internal::CaptureStderr();
  extractFeature(piece, source, mixed, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "reverseComplement warning: Complement not defined sequence s_CDS_4-9.\n");
  EXPECT_EQ(symbolsOf(piece), "CGTGTA");
}

TEST(ExtractFeatures, OnePiecePerFeatureInOrder) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(dna2, "a", kSource));
  input.sequences.back().features.emplace().items = {cds(0, {{0, 1}}), cds(1, {{2, 3}})};
  input.sequences.push_back(makeRecord(dna2, "none", kSource));  // no feature list
  input.sequences.push_back(makeRecord(dna2, "empty", kSource));
  input.sequences.back().features.emplace();
  input.sequences.push_back(makeRecord(dna2, "b", kSource));
  input.sequences.back().features.emplace().items = {cds(0, {{4, 5}})};
  result.sequences.push_back(makeRecord(dna2, "earlier", "AC"));
  const SequenceSet before = input;

  extractFeatures(result, input, 0, 0);
  std::vector<std::string> names;
  for (const Sequence& s : result.sequences) names.push_back(s.name.value_or("<none>"));
  EXPECT_EQ(names, (std::vector<std::string>{"earlier", "a_CDS_1-2", "a_CDS_4-3_C", "b_CDS_5-6"}));
  // The input is only read.
  ASSERT_EQ(input.sequences.size(), before.sequences.size());
  EXPECT_EQ(input.sequences[0].features->items[1].segments,
            before.sequences[0].features->items[1].segments);
}

}  // namespace
