#include "formats/alignment/ssa.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

SequenceSet read(const Alphabet& alphabet, std::string_view text, int track) {
  return readText(readSsa, alphabet, text, track);
}


std::string written(const Sequence& s, BlockLayout layout, std::uint16_t width = 80,
                    std::uint16_t block = 10) {
  CharWriter out;
  writeSsa(s, out, layout, width, block);
  return out.text();
}

TEST(ReadSsa, Records) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    std::string_view in;
    int track;
    std::vector<ExpectedRecord> records;
  } cases[] = {
      {"", 1, {}},
      {"no header at all\nACGT\n", 1, {}},
      {"> x\n", 1, {{"", "", std::nullopt, "x"}}},
      {">s c\n# a\n#b\nAC\n", 1, {{"s", "AC", std::nullopt, "cab"}}},
      {">s\n#\ta\n#  b\n", 1, {{"s", "", std::nullopt, "a b"}}},  // one blank after '#' goes
      {">s\n%0 ACGT\n%1 HHHH\n%2 EEEE\n", 1, {{"s", "ACGT", "HHHH", ""}}},
      {">s\n%0 ACGT\n%1 HHHH\n%2 EEEE\n", 2, {{"s", "ACGT", "EEEE", ""}}},
      {">s\n%0 ACGT #  4\n", 1, {{"s", "ACGT", std::nullopt, ""}}},
      {">s\n%0 AC G\tT\r\n%1 HH#x\n%1 EE\n", 1, {{"s", "ACGT", "HHEE", ""}}},
      {">s c\r\n# a\r\n\r\n  %0 AC\r\n%1 HH\r\n", 1, {{"s", "AC", "HH", "ca"}}},
      {">s\nAC\n%x ignored\n  GT\n", 1, {{"s", "ACGT", std::nullopt, ""}}},
      {">s\nAC\n# not a comment\nGT\n", 1, {{"s", "ACGT", std::nullopt, ""}}},
      {">s\n%\nAC\n%", 1, {{"s", "AC", std::nullopt, ""}}},  // "%" alone ignores only its line
      {">s\nA%>C\n", 1, {{"s", "A%>C", std::nullopt, ""}}},    // '%' and '>' count only first
      {"junk\n>a x y\nAC\n\n>b\n>c\nG", 1,
       {{"a", "AC", std::nullopt, "x y"}, {"b", "", std::nullopt, ""}, {"c", "G", std::nullopt, ""}}},
      {">seq1\n# Length: 12\n# first\n%0 ACGTACGTAC GT\n%1 HHHHEEEECC CC\n", 1,
       {{"seq1", "ACGTACGTACGT", "HHHHEEEECCCC", "Length: 12first"}}},  // the writer's own output
      {std::string_view(">n\0x\n\0A\n", 8), 1, {{std::string("n\0x", 3), std::string("\0A", 2), std::nullopt, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    expectRecords(read(ascii, c.in, c.track), c.records, ascii);
  }
}

TEST(ReadSsa, SetsAccumulateAcrossInputs) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set = read(dna2, ">a\nacgt\n", 1);
  CharReader in = CharReader::fromString(">b\nTT\n");
  readSsa(set, dna2, in, 1);
  ASSERT_EQ(set.sequences.size(), 2u);
  EXPECT_EQ(symbolsOf(set.sequences[0]), "ACGT");  // through the alphabet's lookup
  EXPECT_EQ(set.sequences[1].name, "b");
}

TEST(ReadSsa, ATrackOfAnotherLengthIsDroppedWithAWarning) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    std::string_view in;
    std::string symbols;
    std::string warning;
  } cases[] = {
      {">s\n%0 ACGTACGTACGT\n%1 HHHHEEEECCC\n", "ACGTACGTACGT",
       "readSsa warning: Mismatch between assignment and sequence in sequence s.\n"},
      {">only\n%1 HH\n", "", "readSsa warning: Mismatch between assignment and sequence in sequence only.\n"},
      {">s\n%0 AC\n%2 HHH\n", "AC", ""},  // another track is not looked at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    testing::internal::CaptureStderr();
    SequenceSet set = read(ascii, c.in, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    ASSERT_EQ(set.sequences.size(), 1u);
    EXPECT_EQ(symbolsOf(set.sequences[0]), c.symbols);
    EXPECT_FALSE(set.sequences[0].assignment);
  }
}

TEST(WriteSsa, WorkedRecordInBothLayouts) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "seq1", "ACGTACGTACGT", "HHHHEEEECCCC", "first");
  const std::string lines = ">seq1\n# Length: 12\n# first\n%0 ACGTACGTAC GT\n%1 HHHHEEEECC CC\n";
  EXPECT_EQ(written(s, BlockLayout::sequential), lines);
  EXPECT_EQ(written(s, BlockLayout::interleaved), lines + "\n");
}

TEST(WriteSsa, LongRecordsCarryCountersOnFullLines) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, "x", std::string(160, 'A'), std::string(160, 'h'), std::nullopt);
  const std::string group(10, 'A'), line = "%0" + std::string(" " + group) + " " + group + " " + group +
                                           " " + group + " " + group + " " + group + " " + group + " " + group;
  std::string a = line, h = line;
  for (char& c : h) c = c == 'A' ? 'h' : c;
  h[1] = '1';
  EXPECT_EQ(written(s, BlockLayout::sequential), ">x\n# Length: 160\n" + a + " #        80\n" + a + " #       160\n" + h +
                                   " #        80\n" + h + " #       160\n");
  EXPECT_EQ(written(s, BlockLayout::interleaved), ">x\n# Length: 160\n" + a + " #        80\n" + h + " #        80\n\n" + a +
                                  " #       160\n" + h + " #       160\n\n");
  EXPECT_EQ(a.size() + 12, 102u);
}

TEST(WriteSsa, HeaderAndComment) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    std::optional<std::string> name;
    std::optional<std::string> comment;
    std::string want;
  } cases[] = {
      {"a b\tc", std::nullopt, ">a_b_c\n# Length: 0\n"},
      {std::nullopt, "", ">\n# Length: 0\n# \n"},
      {"x", "one\ntwo\r\n", ">x\n# Length: 0\n# one\n# two\n# \n"},
      {"x", std::string(78, 'c'), ">x\n# Length: 0\n# " + std::string(78, 'c') + "\n# \n"},
      {"x", std::string(79, 'c'), ">x\n# Length: 0\n# " + std::string(78, 'c') + "\n# c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Sequence s = makeRecord(ascii, c.name, "", "", c.comment);
    EXPECT_EQ(written(s, BlockLayout::sequential), c.want);
    EXPECT_EQ(written(s, BlockLayout::interleaved), c.want);  // length 0: no data lines in either layout
  }
}

TEST(WriteSsa, OtherWidthsBlocksAndRecordsWithoutCodes) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, "x", "ABCDEFGH", std::nullopt, std::nullopt);
  EXPECT_EQ(written(s, BlockLayout::sequential, 5, 2), ">x\n# Length: 8\n%0 AB CD E #         5\n%0 FG H\n");
  EXPECT_EQ(written(s, BlockLayout::interleaved, 5, 2), ">x\n# Length: 8\n%0 AB CD E #         5\n\n%0 FG H\n\n");
  // 0 is taken as 1 for both: one position per line, never a division by 0.
  Sequence two = makeRecord(ascii, "y", "AC", "hh", std::nullopt);
  EXPECT_EQ(written(two, BlockLayout::sequential, 0, 0),
            ">y\n# Length: 2\n%0 A #         1\n%0 C #         2\n%1 h #         1\n%1 h #         2\n");
  Sequence dots;
  dots.name = "d";
  dots.length = 3;
  EXPECT_EQ(written(dots, BlockLayout::sequential), ">d\n# Length: 3\n%0 ...\n");
}

TEST(WriteSsa, SetsAndReadingBack) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  set.sequences.push_back(makeRecord(dna2, "my seq", "ACGT", "HHEE", std::nullopt));
  set.sequences.push_back(makeRecord(dna2, "b", "GG", std::nullopt, "c"));
  CharWriter out;
  writeSsa(set, out, BlockLayout::interleaved, 80, 10);
  EXPECT_EQ(out.text(), ">my_seq\n# Length: 4\n%0 ACGT\n%1 HHEE\n\n>b\n# Length: 2\n# c\n%0 GG\n\n");
  SequenceSet back = read(dna2, out.text(), 1);
  ASSERT_EQ(back.sequences.size(), 2u);
  EXPECT_EQ(back.sequences[0].name, "my_seq");
  EXPECT_EQ(back.sequences[0].comment, "Length: 4");
  EXPECT_EQ(symbolsOf(back.sequences[0]), "ACGT");
  EXPECT_EQ(back.sequences[0].assignment, "HHEE");
  EXPECT_EQ(back.sequences[1].comment, "Length: 2c");
  EXPECT_FALSE(back.sequences[1].assignment);
}

}  // namespace
