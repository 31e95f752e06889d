#include "ops/whole.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

#include "ops/reverse_complement.h"

namespace {

TEST(WholePiece, IsTheRecordAsItIs) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence record = makeRecord(dna2, "r1", "AACG", "(5<J", "lane=2");
  record.assignmentKind = AssignmentKind::quality;
  Feature feature;
  feature.segments = {{1, 2}};
  record.features.emplace().items.push_back(feature);

  SequenceSet input, result;
  input.sequences.push_back(record);
  Sequence nameless;
  nameless.alphabet = &dna2;
  input.sequences.push_back(nameless);
  takeWholeRecords(result, input);
  ASSERT_EQ(result.sequences.size(), 2u);
  const Sequence& piece = result.sequences[0];
  EXPECT_EQ(piece.name, "r1");
  EXPECT_EQ(piece.comment, "lane=2");
  EXPECT_EQ(symbolsOf(piece), "AACG");
  EXPECT_EQ(piece.assignment, "(5<J");
  EXPECT_EQ(piece.assignmentKind, AssignmentKind::quality);
  ASSERT_TRUE(piece.features);
  EXPECT_EQ(piece.features->items.size(), 1u);
  ASSERT_TRUE(piece.origin);
  EXPECT_EQ(piece.origin->source, "r1");
  EXPECT_EQ(piece.origin->start, 0u);
  EXPECT_EQ(piece.origin->end, 4u);
  EXPECT_FALSE(piece.origin->reverse);
  EXPECT_FALSE(result.sequences[1].name);
  EXPECT_EQ(result.sequences[1].origin->end, 0u);

  // Turning the piece round leaves the record it came from as it was.
  reverseComplement(result.sequences[0]);
  EXPECT_EQ(symbolsOf(result.sequences[0]), "CGTT");
  EXPECT_EQ(symbolsOf(input.sequences[0]), "AACG");
  EXPECT_EQ(result.sequences[0].assignment, "J<5(");
  EXPECT_EQ(result.sequences[0].name, "r1_C");
  EXPECT_EQ(input.sequences[0].assignment, "(5<J");
  EXPECT_EQ(input.sequences[0].name, "r1");
}

}  // namespace
