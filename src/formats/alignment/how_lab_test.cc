#include "formats/alignment/how_lab.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

SequenceSet read(const Alphabet& alphabet, std::string_view text) { return readText(readHow, alphabet, text); }


std::string how(const Sequence& s, std::uint16_t width = 80) {
  CharWriter out;
  writeHow(s, out, width);
  return out.text();
}

std::string lab(const Sequence& s, std::uint16_t width = 60) {
  CharWriter out;
  writeLab(s, out, width);
  return out.text();
}

TEST(SkipHowLeadIn, LinesBeforeTheFirstHeader) {
  const struct {
    const char* description;
    std::string_view in;
    bool found;
    bool skippedText;
    int next;  // the byte left unread
  } cases[] = {
      {"a header first", "  4 a\nACGT\n", true, false, '4'},
      {"blank lines first", "\n\r\n 4 a\n", true, false, '4'},
      {"a FASTA record first", ">s\nACGT\n4 a\n", true, true, '4'},
      {"no header", ">s\nACGT\n", false, true, EOF},
      {"nothing", "", false, false, EOF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    CharReader in = CharReader::fromString(c.in);
    const LeadIn leadIn = skipHowLeadIn(in);
    EXPECT_EQ(leadIn.found, c.found);
    EXPECT_EQ(leadIn.skippedText, c.skippedText);
    EXPECT_EQ(in.peek(), c.next);
  }
}

TEST(ReadHow, Records) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    std::string_view in;
    std::vector<ExpectedRecord> records;
  } cases[] = {
      {"    12 seq1 first\nACGTACGTACGT\nHHHHEEEECCCC\n", {{"seq1", "ACGTACGTACGT", "HHHHEEEECCCC", "first"}}},
      {"12abc x y\nACGTACGTACGT\nHHHHEEEECCCC\n", {{"abc", "ACGTACGTACGT", "HHHHEEEECCCC", "x y"}}},
      {"4 a\nAC     2\nGT\n\nHH xx\n\n  ignored\nEE", {{"a", "ACGT", "HHEE", ""}}},
      {"3 a c\r\nACG\r\nhhh\r\n", {{"a", "ACG", "hhh", "c"}}},
      {"\n\n2 a\nAC\nhh\n\n\n2 b\nGT\nee\n\n", {{"a", "AC", "hh", ""}, {"b", "GT", "ee", ""}}},
      {"2 a\nACGT\nhhhh\n", {{"a", "AC", "hh", ""}}},  // the rest of a run past the length is dropped
      {"0 empty note\n", {{"empty", "", std::nullopt, "note"}}},
      {">fasta header\nACGT\n", {{">fasta", "", std::nullopt, "header"}, {"ACGT", "", std::nullopt, ""}}},
      {"", {{"", "", std::nullopt, ""}}},
      {"3 a\n...\n...\n", {{"a", "...", "...", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    SequenceSet set = read(ascii, c.in);
    expectRecords(set, c.records, ascii);
  }
}

TEST(ReadHow, AnInputThatEndsEarlyIsShortenedOrPadded) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    std::string_view in;
    ExpectedRecord record;
    std::string warning;
  } cases[] = {
      // The symbols are complete: the missing assignment characters become '.'.
      {"6 r\nACGTAC\nHH", {"r", "ACGTAC", "HH....", ""}, "readHow warning: Record r ends early.\n"},
      {"6 r\nACGTAC\n", {"r", "ACGTAC", "......", ""}, "readHow warning: Record r ends early.\n"},
      // The symbols are not: the record keeps those that were read.
      {"6 r\nACG\n", {"r", "ACG", "...", ""}, "readHow warning: Record r ends early.\n"},
      // A header that promises far more than the input holds allocates nothing for it.
      {"4294967295 x", {"x", "", std::nullopt, ""}, "readHow warning: Record x ends early.\n"},
      {"4294967296 x\n", {"x", "", std::nullopt, ""}, ""},  // the count wraps as a 32-bit number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    testing::internal::CaptureStderr();
    SequenceSet set = read(dna2, c.in);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    expectRecords(set, {c.record}, dna2);
  }
}

TEST(ReadHow, SetsAccumulateAcrossInputs) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set = read(dna2, "2 a\nac\nhh\n");
  CharReader in = CharReader::fromString("1 b\nt\nh\n");
  readHow(set, dna2, in);
  expectRecords(set, {{"a", "AC", "hh", ""}, {"b", "T", "h", ""}}, dna2);
}

TEST(WriteHow, Layout) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const Alphabet ascii = alphabetNamed("ascii");
  EXPECT_EQ(how(makeRecord(dna2, "seq1", "ACGTACGTACGT", "HHHHEEEECCCC", "first")),
            "    12 seq1 first\nACGTACGTACGT\nHHHHEEEECCCC\n");
  EXPECT_EQ(how(makeRecord(dna2, "a b", "AC", std::nullopt, std::nullopt)), "     2 a_b \nAC\n..\n");
  EXPECT_EQ(how(makeRecord(dna2, std::nullopt, "", std::nullopt, "x\ny\rz")), "     0  x y z\n");

  const std::string a80(80, 'A'), h80(80, 'h');
  EXPECT_EQ(how(makeRecord(ascii, "l", std::string(200, 'A'), std::string(200, 'h'), std::nullopt)),
            "   200 l \n" + a80 + "     80\n" + a80 + "    160\n" + std::string(40, 'A') + "\n" + h80 +
                "     80\n" + h80 + "    160\n" + std::string(40, 'h') + "\n");
  EXPECT_EQ(how(makeRecord(ascii, "l", std::string(80, 'A'), std::string(80, 'h'), std::nullopt)),
            "    80 l \n" + a80 + "     80\n" + h80 + "     80\n");

  const std::string longComment = std::string(1024, 'c') + std::string(976, 'd');
  EXPECT_EQ(how(makeRecord(ascii, "c", "", std::nullopt, longComment)), "     0 c " + std::string(1024, 'c') + "\n");

  Sequence dots;
  dots.name = "d";
  dots.length = 2;
  EXPECT_EQ(how(dots, 0), "     2 d \n.      1\n.      2\n.      1\n.      2\n");  // width 0 is taken as 1
}

TEST(WriteHow, WritesWhatTheReaderReadsBack) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  set.sequences.push_back(makeRecord(dna2, "a", std::string(170, 'G'), std::nullopt, "note"));
  set.sequences.push_back(makeRecord(dna2, "b", "ACGT", "HHEE", std::nullopt));
  CharWriter out;
  writeHow(set, out, 80);
  SequenceSet back = read(dna2, out.text());
  expectRecords(back, {{"a", std::string(170, 'G'), std::string(170, '.'), "note"}, {"b", "ACGT", "HHEE", ""}},
                dna2);
}

TEST(WriteLab, Layout) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    Sequence record;
    std::string want;
  } cases[] = {
      {makeRecord(dna2, "seq1", "ACGTACGTACGT", "HHHHEEEECCCC", "first"), ">seq1 first\n  ACGTACGTACGT\n# HHHHEEEECCCC\n"},
      {makeRecord(dna2, "s", "", std::nullopt, std::nullopt), ">s\n"},
      {makeRecord(dna2, "s", "", std::nullopt, ""), ">s \n"},
      {makeRecord(dna2, "a b\tc\r", "AC", std::nullopt, "x\ny"), ">a_b_c x y\n  AC\n# ..\n"},
      {makeRecord(dna2, std::string(70, 'n'), "", std::nullopt, "comment"), ">" + std::string(59, 'n') + "\n"},
      {makeRecord(dna2, std::string(58, 'n'), "", std::nullopt, "comment"), ">" + std::string(58, 'n') + " \n"},
      {makeRecord(dna2, std::string(57, 'n'), "", std::nullopt, "comment"), ">" + std::string(57, 'n') + " c\n"},
      {makeRecord(ascii, "l", std::string(130, 'A'), std::string(130, 'h'), std::nullopt),
       ">l\n  " + std::string(60, 'A') + "\n# " + std::string(60, 'h') + "\n  " + std::string(60, 'A') + "\n# " +
           std::string(60, 'h') + "\n  " + std::string(10, 'A') + "\n# " + std::string(10, 'h') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(lab(c.record), c.want);
  }
  // Width 1 leaves no room for the name; width 0 is taken as 1 for the data.
  EXPECT_EQ(lab(makeRecord(dna2, "s", "AC", "hh", "c"), 1), ">\n  A\n# h\n  C\n# h\n");
  EXPECT_EQ(lab(makeRecord(dna2, "s", "AC", "hh", "c"), 0), ">\n  A\n# h\n  C\n# h\n");
}

TEST(WriteLab, SetsFollowEachOther) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  set.sequences.push_back(makeRecord(dna2, "a", "A", "x", std::nullopt));
  set.sequences.push_back(makeRecord(dna2, "b", "C", "y", std::nullopt));
  CharWriter out;
  writeLab(set, out, 60);
  EXPECT_EQ(out.text(), ">a\n  A\n# x\n>b\n  C\n# y\n");
}

}  // namespace
