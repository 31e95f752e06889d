#include "formats/alignment/phylip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/test_support.h"

namespace {


std::string phylip(const SequenceSet& set, BlockLayout layout, std::uint16_t width = 60, std::uint16_t block = 10) {
  CharWriter out;
  writePhylip(set, out, layout, width, block);
  return out.text();
}

TEST(WritePhylip, FiveAndTwelveSymbols) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  set.sequences.push_back(makeRecord(dna2, "alpha", "ACGTA"));
  set.sequences.push_back(makeRecord(dna2, "my seq", "ACGTACGTACGT"));
  EXPECT_EQ(phylip(set, BlockLayout::sequential), "   2     12\nalpha      ACGTA\nmy_seq     ACGTACGTAC GT\n");
  const std::string interleaved = phylip(set, BlockLayout::interleaved);
  EXPECT_EQ(interleaved, "   2     12\nalpha      ACGTA        \nmy_seq     ACGTACGTAC GT\n\n");
  EXPECT_EQ(interleaved.find('\n', 12) - 12, 24u);
}

TEST(WritePhylip, NameFields) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  set.sequences.push_back(makeRecord(ascii, "abcdefghijkl", "A"));
  set.sequences.push_back(makeRecord(ascii, std::nullopt, "A"));
  set.sequences.push_back(makeRecord(ascii, "t\tn\rx", "A"));
  set.sequences.push_back(makeRecord(ascii, "", ""));
  EXPECT_EQ(phylip(set, BlockLayout::sequential), "   4      1\nabcdefghij A\n           A\nt_n_x      A\n          \n");
}

TEST(WritePhylip, LongRecordsAndBlocks) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string g(10, 'A'), full = " " + g + " " + g + " " + g + " " + g + " " + g + " " + g;
  SequenceSet set;
  set.sequences.push_back(makeRecord(ascii, "x", std::string(130, 'A')));
  EXPECT_EQ(phylip(set, BlockLayout::sequential), "   1    130\nx         " + full + "\n          " + full + "\n           " + g + "\n");
  EXPECT_EQ((std::string("x         ") + full).size(), 76u);

  set.sequences.push_back(makeRecord(ascii, "y", std::string(65, 'C')));
  const std::string c6 = " CCCCCCCCCC CCCCCCCCCC CCCCCCCCCC CCCCCCCCCC CCCCCCCCCC CCCCCCCCCC";
  EXPECT_EQ(phylip(set, BlockLayout::interleaved), "   2    130\nx         " + full + "\ny         " + c6 + "\n\n          " + full +
                                   "\n           CCCCC" + std::string(60, ' ') +
                                   "\n\n           " + g + "\n           " + std::string(10, ' ') + "\n\n");
}

TEST(WritePhylip, EmptyRecordsAndSets) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet empty;
  EXPECT_EQ(phylip(empty, BlockLayout::sequential), "   0      0\n");
  EXPECT_EQ(phylip(empty, BlockLayout::interleaved), "   0      0\n");
  SequenceSet zeros;
  zeros.sequences.push_back(makeRecord(ascii, "a", ""));
  zeros.sequences.push_back(makeRecord(ascii, "b", ""));
  EXPECT_EQ(phylip(zeros, BlockLayout::interleaved), "   2      0\n");
  EXPECT_EQ(phylip(zeros, BlockLayout::sequential), "   2      0\na         \nb         \n");
}

TEST(WritePhylip, OtherWidthsAndBlocks) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  set.sequences.push_back(makeRecord(ascii, "x", "ABCDEFG"));
  // Groups count from the start of the record in the sequential layout and
  // from the start of the block in the interleaved one.
  EXPECT_EQ(phylip(set, BlockLayout::sequential, 5, 2), "   1      7\nx          AB CD E\n          F G\n");
  EXPECT_EQ(phylip(set, BlockLayout::interleaved, 5, 2), "   1      7\nx          AB CD E\n\n           FG\n\n");
  // 0 is taken as 1.
  EXPECT_EQ(phylip(set, BlockLayout::sequential, 0, 0), "   1      7\nx          A\n           B\n           C\n           D\n"
                                      "           E\n           F\n           G\n");
}

}  // namespace
