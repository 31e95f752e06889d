#include "formats/plain/tab.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

SequenceSet read(const Alphabet& alphabet, std::string_view text) { return readText(readTab, alphabet, text); }

TEST(ReadTab, LinesBecomeRecords) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const char* in;
    std::vector<ExpectedRecord> records;
  } cases[] = {
      {"x\tacgt\n", {{"x", "ACGT", std::nullopt, std::nullopt}}},
      {"x\tAC\tHH\tnote\twith tab\n", {{"x", "AC", "HH", "note\twith tab"}}},
      {"x\tAC\t\t\n", {{"x", "AC", std::nullopt, ""}}},
      {"name only\nx\tA\n", {{"name only", "", std::nullopt, std::nullopt}, {"x", "A", std::nullopt, std::nullopt}}},
      {"x\tA\nlast", {{"x", "A", std::nullopt, std::nullopt}}},  // a last record without positions goes
      {"a\tA\r\nb\tC\r\n",
       {{"a", "A", std::nullopt, std::nullopt}, {"", "", std::nullopt, std::nullopt},
        {"b", "C", std::nullopt, std::nullopt}, {"", "", std::nullopt, std::nullopt}}},  // each LF after a CR is an empty line
      {"x\tAC\n\ny\tG\n", {{"x", "AC", std::nullopt, std::nullopt}, {"", "", std::nullopt, std::nullopt},
                           {"y", "G", std::nullopt, std::nullopt}}},
      {"", {}},
      {"x\tA C\n", {{"x", "A-C", std::nullopt, std::nullopt}}},  // a blank is a position like any other
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    expectRecords(read(dna2, c.in), c.records, dna2);
  }
}

TEST(ReadTab, AnAssignmentOfAnotherLengthIsDropped) {
  const Alphabet ascii = alphabetNamed("ascii");
  testing::internal::CaptureStderr();
  SequenceSet set = read(ascii, "s\tACGT\tHH\tc\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "readTab warning: Mismatch between assignment and sequence in sequence s.\n");
  ASSERT_EQ(set.sequences.size(), 1u);
  EXPECT_FALSE(set.sequences[0].assignment);
  EXPECT_EQ(set.sequences[0].comment, "c");
}

TEST(ReadTab, TheTrailingRuleLooksAtTheWholeSet) {
  // A later reading that adds nothing still removes a last record without positions.
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set = read(ascii, "a\tA\nb\n\n");
  ASSERT_EQ(set.sequences.size(), 3u);  // a, b and the empty line; the record after the last LF went
  CharReader empty = CharReader::fromString("");
  empty.get();  // at its end, as a second "-" finds standard input
  readTab(set, ascii, empty);
  EXPECT_EQ(set.sequences.size(), 2u);
}

TEST(WriteTab, FieldsAndBlanks) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s;
  s.alphabet = &dna2;
  s.name = "a\tb";
  s.codes = {2, 8};
  s.length = 2;
  s.assignment = "(]";
  s.comment = "x\ty\rz\n";
  CharWriter out;
  writeTab(s, out);
  Sequence bare;
  writeTab(bare, out);
  EXPECT_EQ(out.text(), "a b\tAC\t(]\tx y z \n\t\t\t\n");
}

// Names and comments are looked at 16 bytes at a time: a TAB, LF or CR
// anywhere in them, at block borders too, becomes a blank, and the other
// bytes below CR stay as they are.
TEST(WriteTab, FieldBreaksAtEveryPlace) {
  struct Case {
    const char* description;
    std::string text;
    std::string written;
  };
  const std::string a15(15, 'a'), a16(16, 'a'), a31(31, 'a');
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"short, TAB last", "ab\t", "ab "},
      {"15 bytes, none", a15, a15},
      {"16 bytes, none", a16, a16},
      {"17 bytes, LF last", a16 + "\n", a16 + " "},
      {"16 bytes, CR first", "\r" + a15, " " + a15},
      {"32 bytes, TAB at byte 16", a16 + "\t" + a15, a16 + " " + a15},
      {"32 bytes, LF last", a31 + "\n", a31 + " "},
      {"low bytes that are no break", a16 + "\x01\x0b\x0c\x08", a16 + "\x01\x0b\x0c\x08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Sequence s;
    s.name = c.text;
    s.comment = c.text;
    CharWriter out;
    writeTab(s, out);
    EXPECT_EQ(out.text(), c.written + "\t\t\t" + c.written + "\n");
  }
}

}  // namespace
