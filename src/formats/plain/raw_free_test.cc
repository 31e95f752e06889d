#include "formats/plain/raw_free.h"

#include "core/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Reader = void (*)(SequenceSet&, const Alphabet&, CharReader&);

std::vector<std::string> readSymbols(Reader reader, const Alphabet& alphabet, std::string_view text) {
  SequenceSet set;
  CharReader in = CharReader::fromString(text);
  reader(set, alphabet, in);
  std::vector<std::string> symbols;
  for (const Sequence& s : set.sequences) {
    EXPECT_FALSE(s.name);
    EXPECT_FALSE(s.comment);
    EXPECT_FALSE(s.assignment);
    EXPECT_EQ(s.length, s.codes.size());
    EXPECT_EQ(s.alphabet, &alphabet);
    symbols.push_back(symbolsOf(s));
  }
  return symbols;
}

struct Case {
  std::string alphabet;
  std::string in;
  std::vector<std::string> records;
};

TEST(ReadRaw, EveryLineIsARecord) {
  const Case cases[] = {
      {"dna2", "ACGT\ngg\n", {"ACGT", "GG"}},
      {"dna2", "ACGT\ngg", {"ACGT", "GG"}},
      {"dna2", "A C\tG\n", {"A-C-G"}},  // blanks and TABs are positions
      {"dna2", "AC\r\nGT\r\n", {"AC", "GT"}},
      {"dna2", "AC\n\nGT\n", {"AC", "", "GT"}},
      {"dna2", "AC\n\n", {"AC", ""}},  // only the very last record without positions goes
      {"dna2", "", {}},
      {"dna2", "\n", {""}},
      {"ascii", "a>b*c\n", {"a>b*c"}},
      {"protein", std::string("M\0K\n", 4), {std::string("M\0K", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Alphabet alphabet = alphabetNamed(c.alphabet);
    EXPECT_EQ(readSymbols(readRaw, alphabet, c.in), c.records);
  }
}

TEST(ReadRaw, TheTrailingRuleLooksAtTheWholeSet) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  CharReader first = CharReader::fromString("A\n\n");
  readRaw(set, ascii, first);
  ASSERT_EQ(set.sequences.size(), 2u);  // A and the empty line
  CharReader ended = CharReader::fromString("");
  ended.get();  // as standard input found at its end by a second "-"
  readRaw(set, ascii, ended);  // reads nothing, yet removes the last record
  EXPECT_EQ(set.sequences.size(), 1u);
}

TEST(ReadRaw, LongLines) {
  const Alphabet dna1 = alphabetNamed("dna1");
  std::string line(300000, 'G');
  EXPECT_EQ(readSymbols(readRaw, dna1, line + "\nA\n" + line), (std::vector<std::string>{line, "A", line}));
}

TEST(ReadFree, BlankLinesSeparateRecords) {
  const Case cases[] = {
      {"dna2", "ACG\nTTA\n\nGG\n", {"ACGTTA", "GG"}},
      {"dna2", "ACG\nTTA\n  \t \nGG\n", {"ACGTTA", "GG"}},
      {"dna2", "ACG\r\nTTA\r\n\r\nGG\r\n", {"ACGTTA", "GG"}},
      {"dna2", "AC\n\n\n\n \nGG\n\n\n", {"AC", "GG"}},
      {"dna2", "  1 acgt acgt\n 11 ac\n", {"ACGTACGTAC"}},  // numbers are not positions
      {"dna2", "\n\nACGT\n", {"", "ACGT"}},
      {"dna2", "\nACGT\n", {"ACGT"}},
      {"dna2", "", {""}},
      {"dna2", " \n\t\n", {""}},
      {"dna2", "xqz\n\nA", {"", "A"}},  // nothing of the alphabet: a record without positions
      {"dna2", std::string("A\0C", 3), {"AC"}},
      {"protein", "mkv*\n", {"MKV"}},
      {"ascii", "a1.*\tb\n", {"a1.*b"}},
      {"ascii", "a b\nc\n\nd", {"abc", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Alphabet alphabet = alphabetNamed(c.alphabet);
    EXPECT_EQ(readSymbols(readFree, alphabet, c.in), c.records);
  }
}

TEST(ReadFree, OneRecordLeavesTheNextAtItsFirstCharacter) {
  const Alphabet dna1 = alphabetNamed("dna1");
  CharReader in = CharReader::fromString("GA\n\n \n\tTC\n");
  Sequence s;
  readFree(s, dna1, in);
  EXPECT_EQ(symbolsOf(s), "GA");
  EXPECT_EQ(in.get(), 'T');
}

TEST(ReadFree, RecordsLongerThanTheInputBuffer) {
  const Alphabet dna1 = alphabetNamed("dna1");
  std::string block, want;
  for (int i = 0; i < 5000; ++i) {
    block += "  " + std::to_string(i * 60 + 1) + " gatcgatcga tcgatcgatc gatcgatcga tcgatcgatc\n";
    want += "GATCGATCGATCGATCGATCGATCGATCGATCGATCGATC";
  }
  EXPECT_EQ(readSymbols(readFree, dna1, block + "\n" + block), (std::vector<std::string>{want, want}));
}

std::vector<std::string> readSymbolsFromFile(Reader reader, const Alphabet& alphabet, std::string_view text) {
  SequenceSet set;
  EXPECT_TRUE(readThroughFile(text, [&](CharReader& in) { reader(set, alphabet, in); }));
  std::vector<std::string> symbols;
  for (const Sequence& s : set.sequences) symbols.push_back(symbolsOf(s));
  return symbols;
}

// The blank line that ends a record is told wherever the buffer ends: before
// its blanks, among them, or right before its line end.
TEST(ReadFree, BlankLineAtABufferSeam) {
  const Alphabet dna1 = alphabetNamed("dna1");
  constexpr std::size_t kBuffer = 1 << 17;
  for (std::size_t shift = 0; shift < 6; ++shift) {
    const std::string first(kBuffer - 2 - shift, 'G');
    EXPECT_EQ(readSymbolsFromFile(readFree, dna1, first + "\n \r\n\tTC\n"),
              (std::vector<std::string>{first, "TC"}))
        << "the buffer ends " << shift << " bytes after the first line";
  }
}

TEST(WriteRaw, OneLineEach) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  CharReader in = CharReader::fromString("acgt\n\nN\n");
  readRaw(set, dna2, in);
  set.sequences.emplace_back();  // no alphabet, no codes
  CharWriter out;
  writeRaw(set, out);
  EXPECT_EQ(out.text(), "ACGT\n\nN\n\n");
}

}  // namespace
