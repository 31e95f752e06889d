#include "formats/plain/fasta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

// A record in the order of its FASTA text; FASTA records have no assignment.
struct Expected {
  std::string name;
  std::string comment;
  std::string symbols;
};

SequenceSet read(const Alphabet& alphabet, std::string_view text) { return readText(readFasta, alphabet, text); }

TEST(ReadFasta, HeadersAndSequenceText) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    std::string in;
    std::vector<Expected> records;
  } cases[] = {
      {">s1 first one\nACGT\nAC\n>s2\nGG\n", {{"s1", "first one", "ACGTAC"}, {"s2", "", "GG"}}},
      {">s2", {{"s2", "", ""}}},
      {">s2\n", {{"s2", "", ""}}},
      {"", {}},
      {"no header at all\nACGT\n", {}},
      {"junk\n>x\nAC\n", {{"x", "", "AC"}}},
      {"> word after blanks\nA\n", {{"word", "after blanks", "A"}}},
      {">\t  HBA_HUMAN 141 aa\nGAT\n", {{"HBA_HUMAN", "141 aa", "GAT"}}},
      {"> \nA\n", {{"", "", "A"}}},  // only blanks: an empty name
      {">  \t", {{"", "", ""}}},
      {">  \r\nAC\n", {{"", "", "AC"}}},
      {">\nA\n", {{"", "", "A"}}},
      {">x \t  note\t with tabs \nA\n", {{"x", "note\t with tabs ", "A"}}},
      {">x\tc\n", {{"x", "c", ""}}},
      {">s1\r\nACGT\r\n", {{"s1", "", "ACGT"}}},
      {">s1 c\rd\r\nAC\r\nGT\r\n", {{"s1", "cd", "ACGT"}}},
      {">s1\rnote\nA\n", {{"s1", "note", "A"}}},  // after a CR the rest of the line is comment
      {">a\nAC>GT\nTT\n", {{"a", "", "AC"}, {"GT", "", "TT"}}},
      {">a>b c>d\nA\n", {{"a>b", "c>d", "A"}}},
      {">a\nA C\tG\n\nT\n", {{"a", "", "ACGT"}}},
      {">a\nacgn\n", {{"a", "", "ACGN"}}},
      {">a\n12.*\n", {{"a", "", "----"}}},  // digits and punctuation are positions too
      {">a\n>b\nG\n", {{"a", "", ""}, {"b", "", "G"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<ExpectedRecord> records;
    for (const Expected& r : c.records) records.push_back({r.name, r.symbols, std::nullopt, r.comment});
    expectRecords(read(dna2, c.in), records, dna2);
  }
}

// What stands before a header: white space is layout, anything else is text
// that is not read (and told by the driver).
TEST(ReadFasta, WhatStandsBeforeTheFirstHeader) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* description;
    std::string_view in;
    bool found;
    bool skippedText;
  } cases[] = {
      {"a header first", ">a\nAC\n", true, false},
      {"blank lines first", "\n \t\r\n>a\nAC\n", true, false},
      {"letters first", "ACGT\n>a\nAC\n", true, true},
      {"letters only", "ACGT\n", false, true},
      {"blank lines only", "\n\n", false, false},
      {"nothing", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    CharReader in = CharReader::fromString(c.in);
    Sequence record;
    const LeadIn leadIn = readFasta(record, ascii, in);
    EXPECT_EQ(leadIn.found, c.found);
    EXPECT_EQ(leadIn.skippedText, c.skippedText);
  }
}

TEST(ReadFasta, OddBytesAreAccepted) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set = read(ascii, std::string(">n\0m c\0d\nA\0B\n", 13));
  ASSERT_EQ(set.sequences.size(), 1u);
  EXPECT_EQ(set.sequences[0].name, std::string("n\0m", 3));
  EXPECT_EQ(set.sequences[0].comment, std::string("c\0d", 3));
  EXPECT_EQ(set.sequences[0].length, 3u);
  EXPECT_EQ(set.sequences[0].codes[1], ascii.lookup[0]);
}

TEST(ReadFasta, SequencesLongerThanTheInputBuffer) {
  // Records that straddle the reader's buffer boundaries, and many of them.
  const Alphabet dna2 = alphabetNamed("dna2");
  std::string text = ">long\n";
  std::string want;
  for (int line = 0; line < 10000; ++line) {
    text += "ACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTN\n";
    want += "ACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTN";
  }
  for (int i = 0; i < 20000; ++i) text += ">r" + std::to_string(i) + " c\nGA\n";
  SequenceSet set = read(dna2, text);
  ASSERT_EQ(set.sequences.size(), 20001u);
  EXPECT_EQ(symbolsOf(set.sequences[0]), want);
  EXPECT_EQ(set.sequences[20000].name, "r19999");
  EXPECT_EQ(symbolsOf(set.sequences[20000]), "GA");
}

TEST(ReadFasta, LayoutBytesAnywhereInLinesOfAnyLength) {
  // Lines are checked for layout bytes in blocks; a blank, TAB or CR at any
  // place of a line shorter than, as long as or longer than a block is
  // dropped, and a line without one is taken whole.
  const struct {
    const char* alphabet;
    char layout;
  } kinds[] = {{"ascii", ' '}, {"ascii", '\t'}, {"ascii", '\r'}, {"dna2", ' '}, {"dna2", '\r'}};
  for (const auto& kind : kinds) {
    const Alphabet alphabet = alphabetNamed(kind.alphabet);
    for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 150u}) {
      std::string line;
      for (std::size_t i = 0; i < length; ++i) line.push_back("ACGT"[i % 4]);
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text = ">r\n" + line.substr(0, at) + kind.layout + line.substr(at) + "\n" + line + "\n";
        SCOPED_TRACE(kind.alphabet + (" " + std::to_string(length) + " at " + std::to_string(at)));
        SequenceSet set = read(alphabet, text);
        ASSERT_EQ(set.sequences.size(), 1u);
        EXPECT_EQ(symbolsOf(set.sequences[0]), line + line);
      }
    }
  }
}

TEST(ReadFasta, ASecondReadingAtTheEndAddsNothing) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set = read(ascii, ">a\nX\n");
  CharReader ended = CharReader::fromString("");
  ended.get();  // as standard input found at its end by a second "-"
  readFasta(set, ascii, ended);
  EXPECT_EQ(set.sequences.size(), 1u);
}

// A record with its fields in the order of its FASTA text.
Sequence record(const Alphabet& alphabet, std::optional<std::string> name, std::optional<std::string> comment,
                std::string_view symbols) {
  return makeRecord(alphabet, std::move(name), symbols, std::nullopt, std::move(comment));
}

TEST(WriteFasta, LinesWiderThanTheWriterBuffer) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string text;
  for (int i = 0; i < 25000; ++i) text.push_back("ACGT"[i % 4]);
  const Sequence s = makeRecord(ascii, "w", text);
  CharWriter out;
  writeFasta(s, out, 10000);
  EXPECT_EQ(out.text(), ">w\n" + text.substr(0, 10000) + "\n" + text.substr(10000, 10000) + "\n" +
                            text.substr(20000) + "\n");
}

TEST(WriteFasta, HeaderAndLines) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const std::string g130(130, 'G');
  const struct {
    Sequence in;
    std::uint16_t width;
    std::string out;
  } cases[] = {
      {record(dna2, "s1", "first one", "ACGTAC"), 60, ">s1 first one\nACGTAC\n"},
      {record(dna2, "s2", "", "GG"), 60, ">s2 \nGG\n"},
      {record(dna2, "s2", std::nullopt, "GG"), 60, ">s2\nGG\n"},
      {record(dna2, "e", "c", ""), 60, ">e c\n"},
      {record(dna2, std::nullopt, std::nullopt, "A"), 60, ">\nA\n"},
      {record(dna2, "w", std::nullopt, g130), 60,
       ">w\n" + std::string(60, 'G') + "\n" + std::string(60, 'G') + "\n" + std::string(10, 'G') + "\n"},
      {record(dna2, "w", std::nullopt, "ACGTACG"), 3, ">w\nACG\nTAC\nG\n"},
      {record(dna2, "w", std::nullopt, "ACGTAC"), 3, ">w\nACG\nTAC\n"},
      // The cut counts the '>'; the blank before the comment only fits below the width.
      {record(dna2, "name", "comment", ""), 8, ">name co\n"},
      {record(dna2, "name", "comment", ""), 6, ">name \n"},
      {record(dna2, "name", "comment", ""), 5, ">name\n"},
      {record(dna2, "longname", "comment", ""), 4, ">lon\n"},
      {record(dna2, "n", "c", "AC"), 1, ">\nA\nC\n"},
      // Blanks in a name become '_', a CR is neither written nor counted.
      {record(dna2, "a b\tc\nd", "x\ny\tz\r", ""), 60, ">a_b_c_d x y\tz\r\n"},
      {record(dna2, "a\r\rb", "cd", ""), 5, ">ab c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    CharWriter out;
    writeFasta(c.in, out, c.width);
    EXPECT_EQ(out.text(), c.out);
  }
}

TEST(WriteFasta, WhatIsWrittenReadsBack) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  set.sequences.push_back(record(dna2, "s1", "note", std::string(125, 'T')));
  set.sequences.push_back(record(dna2, "s2", std::nullopt, "GATTACA"));
  set.sequences.push_back(record(dna2, "s3", "", ""));
  CharWriter out;
  writeFasta(set, out, 60);
  SequenceSet back = read(dna2, out.text());
  ASSERT_EQ(back.sequences.size(), 3u);
  EXPECT_EQ(back.sequences[0].comment, "note");
  EXPECT_EQ(symbolsOf(back.sequences[0]), std::string(125, 'T'));
  EXPECT_EQ(back.sequences[1].comment, "");
  EXPECT_EQ(symbolsOf(back.sequences[1]), "GATTACA");
  EXPECT_EQ(back.sequences[2].name, "s3");
  EXPECT_EQ(back.sequences[2].length, 0u);
}

}  // namespace
