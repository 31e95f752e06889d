#include "ops/reverse_complement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {


Feature feature(std::uint16_t strand, std::vector<Segment> segments) {
  Feature f;
  f.key = 5;
  f.strand = strand;
  f.segments = std::move(segments);
  for (Segment& segment : f.segments) segment.strand = static_cast<std::uint8_t>(strand);
  f.qualifiers = "/note=\"kept\"";
  return f;
}

std::vector<Segment> onStrand(std::vector<Segment> segments, std::uint8_t strand) {
  for (Segment& segment : segments) segment.strand = strand;
  return segments;
}

TEST(ReverseComplement, CodesNameAndAssignment) {
  const Alphabet dna1 = alphabetNamed("dna1");
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna1, "x", "GGAT");
  s.assignment = "((.[";
  s.comment = "note";
  reverseComplement(s);
  EXPECT_EQ(symbolsOf(s), "ATCC");
  EXPECT_EQ(s.name, "x_C");
  EXPECT_EQ(s.assignment, "].))");
  EXPECT_EQ(s.comment, "note");

  Sequence t = makeRecord(dna2, "y", "ACGTRYKMN-");
  t.assignment = "((..[..<{}";
  reverseComplement(t);
  EXPECT_EQ(symbolsOf(t), "-NKMRYACGT");
  EXPECT_EQ(t.assignment, "}{>..]..))");  // braces are only reversed
}

TEST(ReverseComplement, QualityIsReversedNotMirrored) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "r", "ACGTACGTAC");
  s.assignment = "()<>[]{}#J";  // Phred 7, 8, 27, 29, 58, 60, 90, 92, 2, 41
  s.assignmentKind = AssignmentKind::quality;
  reverseComplement(s);
  EXPECT_EQ(s.assignment, "J#}{][><)(");
  EXPECT_EQ(s.assignmentKind, AssignmentKind::quality);
  reverseComplement(s);
  EXPECT_EQ(s.assignment, "()<>[]{}#J");
}

TEST(ReverseComplement, SharedCodesAreLeftToTheirOtherOwner) {
  const Alphabet dna2 = alphabetNamed("dna2");
  for (const char* text : {"GATTACA", "GATTAC", "A"}) {  // odd and even lengths turn in place too
    SCOPED_TRACE(text);
    Sequence source = makeRecord(dna2, "s", text);
    Sequence piece = source;  // shares the codes
    reverseComplement(piece);
    EXPECT_EQ(symbolsOf(source), text);
    Sequence alone = makeRecord(dna2, "a", text);
    reverseComplement(alone);
    EXPECT_EQ(symbolsOf(alone), symbolsOf(piece));
    reverseComplement(alone);
    EXPECT_EQ(symbolsOf(alone), text);
  }
}

TEST(ReverseComplement, EmptyAndNamelessRecords) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence empty = makeRecord(dna2, "e", "");
  reverseComplement(empty);
  EXPECT_EQ(empty.name, "e_C");
  EXPECT_EQ(empty.length, 0u);
  EXPECT_FALSE(empty.hasCodes());

  Sequence nameless = makeRecord(dna2, std::nullopt, "AC");
  reverseComplement(nameless);
  EXPECT_FALSE(nameless.name);
  EXPECT_EQ(symbolsOf(nameless), "GT");
}

TEST(ReverseComplement, WithoutComplementTableWarnsAndKeepsTheRecord) {
  const Alphabet ascii = alphabetNamed("ascii");
  const Alphabet protein = alphabetNamed("protein");
  SequenceSet set;
  set.sequences.push_back(makeRecord(ascii, "CDS_1-30", "MKV"));
  set.sequences.push_back(makeRecord(protein, std::nullopt, "MKV"));
  set.sequences.back().features.emplace().items.push_back(feature(0, {{0, 1}}));
  const SequenceSet before = set;
  testing::internal::CaptureStderr();
  reverseComplement(set);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "reverseComplement warning: Complement not defined sequence CDS_1-30.\n"
            "reverseComplement warning: Complement not defined.\n");
  for (std::size_t i = 0; i < set.sequences.size(); ++i) {
    EXPECT_EQ(set.sequences[i].name, before.sequences[i].name);
    EXPECT_EQ(set.sequences[i].codes, before.sequences[i].codes);
  }
  EXPECT_EQ(set.sequences[1].features->items[0].segments, (std::vector<Segment>{{0, 1}}));
  EXPECT_EQ(set.sequences[1].features->items[0].strand, 0);
}

TEST(ReverseComplement, FeaturesAreMirroredAndKeepAscending) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    std::uint16_t strand;
    std::vector<Segment> segments, mirrored;
  } cases[] = {
      {0, {{2, 4}, {7, 9}}, {{2, 4}, {7, 9}}},
      {1, {{0, 1}, {5, 9}}, {{2, 6}, {10, 11}}},
      {0, {{0, 11}}, {{0, 11}}},
      {1, {{3, 3}}, {{8, 8}}},
      // '<' and '>' marks travel with the ends they stand at.
      {1, {{0, 1, 0, true, false}, {5, 9, 0, false, true}}, {{2, 6, 0, true, false}, {10, 11, 0, false, true}}},
  };
  for (const auto& c : cases) {
    Sequence s = makeRecord(dna2, "s", "ACGTACGTACGT");
    s.features.emplace().items = {feature(c.strand, c.segments), feature(1 - c.strand, {{0, 0}})};
    reverseComplement(s);
    const Feature& f = s.features->items[0];
    EXPECT_EQ(f.segments, onStrand(c.mirrored, static_cast<std::uint8_t>(1 - c.strand)));
    EXPECT_EQ(f.strand, 1 - c.strand);
    EXPECT_EQ(f.key, 5u);
    EXPECT_EQ(f.qualifiers, "/note=\"kept\"");
    EXPECT_EQ(s.features->items[1].segments, onStrand({{11, 11}}, static_cast<std::uint8_t>(c.strand)));
    EXPECT_EQ(s.features->items[1].strand, c.strand);
  }
}

TEST(ReverseComplement, PartialMarksAndMixedStrands) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "s", "ACGTACGTACGT");
  // complement(<2..>4) on 12 positions becomes 9..11 forward, '<' before 9 and '>' before 11.
  Feature partial = feature(1, {{1, 3, 1, true, false}});
  // join(complement(1..2),5..6,9..10): the listed order stays, each segment mirrored.
  Feature mixed = feature(0, {});
  mixed.segments = {{0, 1, 1, false, true}, {4, 5, 0, false, false}, {8, 9, 0, true, false}};
  mixed.mixedStrands = true;
  s.features.emplace().items = {partial, mixed};
  reverseComplement(s);
  EXPECT_EQ(s.features->items[0].segments, (std::vector<Segment>{{8, 10, 0, false, true}}));
  EXPECT_EQ(s.features->items[0].strand, 0);
  EXPECT_EQ(s.features->items[1].segments,
            (std::vector<Segment>{{10, 11, 0, true, false}, {6, 7, 1, false, false}, {2, 3, 1, false, true}}));
  EXPECT_TRUE(s.features->items[1].mixedStrands);
  EXPECT_EQ(s.features->items[1].strand, 0);
  reverseComplement(s);
  EXPECT_EQ(s.features->items[0].segments, partial.segments);
  EXPECT_EQ(s.features->items[1].segments, mixed.segments);
}

TEST(ReverseComplement, TwiceRestoresAllButTheName) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "s", "AACGTTTGCAN");
  s.assignment = "(.<..>.[.].";
  s.features.emplace().items = {feature(1, {{1, 3}, {6, 9}})};
  const Sequence before = s;
  reverseComplement(s);
  reverseComplement(s);
  EXPECT_EQ(s.name, "s_C_C");
  EXPECT_EQ(s.codes, before.codes);
  EXPECT_EQ(s.assignment, before.assignment);
  EXPECT_EQ(s.features->items[0].segments, before.features->items[0].segments);
  EXPECT_EQ(s.features->items[0].strand, 1);
}

}  // namespace

namespace {

// Codes turned round in place, in blocks from both ends at once (and in
// parts, as threads run them), against the same codes turned into storage
// of their own: lengths about the block's size, where the two ends meet.
TEST(ReverseComplement, InPlaceAsIntoNewStorage) {
  const Alphabet dna = alphabetNamed("dna2");
  const std::string letters = "ACGTRYKMN-";
  const RunParts inOrder = [](std::size_t count, const std::function<void(std::size_t)>& part) {
    for (std::size_t k = count; k-- > 0;) part(k);
  };
  for (std::size_t length : {0, 1, 2, 3, 4095, 4096, 4097, 8191, 8192, 8193, 12289}) {
    std::string text(length, 'A');
    for (std::size_t i = 0; i < length; ++i) text[i] = letters[(i * 7 + i / 5) % letters.size()];
    const Sequence record = makeRecord(dna, "r", text, "");
    std::string want(length, '\0');
    reverseComplementCodes(dna, record.codes.data(), length,
                           reinterpret_cast<std::uint8_t*>(want.data()));
    for (std::size_t partLength : {std::size_t{0}, std::size_t{1000}, std::size_t{4096}, std::size_t{5000}}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", parts of " + std::to_string(partLength));
      Sequence own = record;
      Codes codes;
      codes.assign(record.codes.begin(), record.codes.end());
      own.codes = std::move(codes);
      ASSERT_FALSE(own.codes.shared());
      if (partLength == 0) {
        reverseComplement(own);
      } else {
        reverseComplement(own, inOrder, partLength);
      }
      EXPECT_EQ(std::string(own.codes.begin(), own.codes.end()), want);
    }
  }
}

}  // namespace
