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

}  // namespace
