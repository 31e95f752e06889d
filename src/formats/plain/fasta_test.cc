#include "formats/plain/fasta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

// A record in the order of its FASTA text; FASTA records have no assignment.
struct Expected {
  std::string name;
  std::optional<std::string> comment;  // none: the header ends at the name
  std::string symbols;
};

SequenceSet read(const Alphabet& alphabet, std::string_view text) { return readText(readFasta, alphabet, text); }

TEST(ReadFasta, HeadersAndSequenceText) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    std::string in;
    std::vector<Expected> records;
  } cases[] = {
      {">s1 first one\nACGT\nAC\n>s2\nGG\n", {{"s1", "first one", "ACGTAC"}, {"s2", std::nullopt, "GG"}}},
      {">s2", {{"s2", std::nullopt, ""}}},
      {">s2\n", {{"s2", std::nullopt, ""}}},
      {">s2 \n", {{"s2", "", ""}}},  // a blank after the name: an empty comment
      {">s2\t\n", {{"s2", "", ""}}},
      {"", {}},
      {"no header at all\nACGT\n", {}},
      {"junk\n>x\nAC\n", {{"x", std::nullopt, "AC"}}},
      {"> word after blanks\nA\n", {{"word", "after blanks", "A"}}},
      {">\t  HBA_HUMAN 141 aa\nGAT\n", {{"HBA_HUMAN", "141 aa", "GAT"}}},
      {">  HBA_HUMAN\nGAT\n", {{"HBA_HUMAN", std::nullopt, "GAT"}}},
      {"> \nA\n", {{"", "", "A"}}},  // only blanks: an empty name, then the blanks
      {">  \t", {{"", "", ""}}},
      {">  \r\nAC\n", {{"", "", "AC"}}},
      {">\nA\n", {{"", std::nullopt, "A"}}},
      {">\r\nA\n", {{"", std::nullopt, "A"}}},
      {">x \t  note\t with tabs \nA\n", {{"x", "note\t with tabs ", "A"}}},
      {">x\tc\n", {{"x", "c", ""}}},
      {">s1\r\nACGT\r\n", {{"s1", std::nullopt, "ACGT"}}},
      {">s1 \r\nACGT\r\n", {{"s1", "", "ACGT"}}},
      {">s1\r \r\nACGT\r\n", {{"s1", "", "ACGT"}}},
      {">s1 c\rd\r\nAC\r\nGT\r\n", {{"s1", "cd", "ACGT"}}},
      {">s1\rnote\nA\n", {{"s1", "note", "A"}}},  // after a CR the rest of the line is comment
      {">s1\r  note\nA\n", {{"s1", "note", "A"}}},
      {">a\nAC>GT\nTT\n", {{"a", std::nullopt, "AC"}, {"GT", std::nullopt, "TT"}}},
      {">a>b c>d\nA\n", {{"a>b", "c>d", "A"}}},
      {">a\nA C\tG\n\nT\n", {{"a", std::nullopt, "ACGT"}}},
      {">a\nacgn\n", {{"a", std::nullopt, "ACGN"}}},
      {">a\n12.*\n", {{"a", std::nullopt, "----"}}},  // digits and punctuation are positions too
      {">a\n>b\nG\n", {{"a", std::nullopt, ""}, {"b", std::nullopt, "G"}}},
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

// In the ascii alphabet the sequence text is packed and shifted straight out
// of the reader's buffer, and the common header read there in one scan.
TEST(ReadFasta, AsciiTextAsItStands) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* description;
    std::string in;
    std::vector<Expected> records;
  } cases[] = {
      {"'>' inside a line", ">a\nAC>GT\nTT\n", {{"a", std::nullopt, "AC"}, {"GT", std::nullopt, "TT"}}},
      {"layout bytes", ">a\nA C\tG\r\n\nT\n", {{"a", std::nullopt, "ACGT"}}},
      {"every other byte a position", ">a b\nacgn12.*\n", {{"a", "b", "acgn12.*"}}},
      {"a read and its LF", ">r x\n" + std::string(150, 'A') + "\n>s\n" + std::string(149, 'C'),
       {{"r", "x", std::string(150, 'A')}, {"s", std::nullopt, std::string(149, 'C')}}},
      {"a line end before the last bytes", ">r\n" + std::string(10, 'A') + "\n" + std::string(20, 'C') + "\n",
       {{"r", std::nullopt, std::string(10, 'A') + std::string(20, 'C')}}},
      {"text before the first header", "junk\n>x\nAC", {{"x", std::nullopt, "AC"}}},
      {"a header that ends the input", ">x c", {{"x", "c", ""}}},
      {"blanks then TABs after the name", ">x \t c d\nA\n", {{"x", "c d", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::vector<ExpectedRecord> records;
    for (const Expected& r : c.records) records.push_back({r.name, r.symbols, std::nullopt, r.comment});
    expectRecords(read(ascii, c.in), records, ascii);
  }
}

// Headers and lines that run across the reader's buffer refills.
TEST(ReadFasta, AsciiRecordsAcrossBufferBoundaries) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string text;
  std::vector<ExpectedRecord> want;
  for (int i = 0; i < 4000; ++i) {
    std::string symbols(1 + (i * 53) % 500, "ACGT"[i % 4]);
    std::string lines;
    for (std::size_t at = 0; at < symbols.size(); at += 60) lines += symbols.substr(at, 60) + (i % 3 == 0 ? "\r\n" : "\n");
    const std::string name = "r" + std::to_string(i);
    text += ">" + name + " c" + std::to_string(i) + "\n" + lines;
    want.push_back({name, symbols, std::nullopt, "c" + std::to_string(i)});
  }
  SequenceSet set;
  ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) { readFasta(set, ascii, in); }));
  expectRecords(set, want, ascii);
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
    std::uint32_t width;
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
      {record(dna2, "w", std::nullopt, g130), kOneLine, ">w\n" + g130 + "\n"},
      // The width is that of the sequence lines: the header is written whole.
      {record(dna2, "name", "comment", ""), 8, ">name comment\n"},
      {record(dna2, "longname", "comment", "ACGTA"), 4, ">longname comment\nACGT\nA\n"},
      {record(dna2, "n", "c", "AC"), 1, ">n c\nA\nC\n"},
      {record(dna2, "ENST00000456328.2_39-47", std::string(70, 'c'), "AC"), 60,
       ">ENST00000456328.2_39-47 " + std::string(70, 'c') + "\nAC\n"},
      // Blanks in a name become '_', a CR is left out of it.
      {record(dna2, "a b\tc\nd", "x\ny\tz\r", ""), 60, ">a_b_c_d x y\tz\r\n"},
      {record(dna2, "a\r\rb", "cd", ""), 5, ">ab cd\n"},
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
  EXPECT_EQ(back.sequences[1].comment, std::nullopt);
  EXPECT_EQ(symbolsOf(back.sequences[1]), "GATTACA");
  EXPECT_EQ(back.sequences[2].name, "s3");
  EXPECT_EQ(back.sequences[2].comment, "");
  EXPECT_EQ(back.sequences[2].length, 0u);
}

}  // namespace
