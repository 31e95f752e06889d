#include "formats/alignment/consensus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/test_support.h"

namespace {

// The assignment line is never written by the consensus layout.
Sequence make(const Alphabet& alphabet, std::optional<std::string> name, std::string_view symbols,
              std::optional<std::string> comment) {
  return makeRecord(alphabet, std::move(name), symbols, std::string(symbols.size(), 'h'), std::move(comment));
}

TEST(WriteConsensus, Records) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string a60(60, 'A');
  const struct {
    Sequence record;
    std::string want;
  } cases[] = {
      {make(ascii, "seq1", "ACGT", "first"), ">seq1\n# first\n\\ACGT\\\n"},
      {make(ascii, "seq1", "ACGTACGTACGT", "first"), ">seq1\n# first\n\\ACGTACGTACGT\\\n"},
      {make(ascii, "seq1", "ACGT", std::nullopt), ">seq1\n\\ACGT\\\n"},
      {make(ascii, "seq1", "ACGT", ""), ">seq1\n# \n\\ACGT\\\n"},
      {make(ascii, "e", "", std::nullopt), ">e\n\\\\\n"},
      {make(ascii, std::nullopt, "A", std::nullopt), ">\n\\A\\\n"},
      {make(ascii, "a b\tc\r\nd", "A", std::nullopt), ">a_b_c_d\n\\A\\\n"},
      {make(ascii, std::string(70, 'n'), "A", std::nullopt), ">" + std::string(59, 'n') + "\n\\A\\\n"},
      {make(ascii, "c", "A", std::string(100, 'x')),
       ">c\n# " + std::string(58, 'x') + "\n# " + std::string(42, 'x') + "\n\\A\\\n"},
      {make(ascii, "c", "A", std::string(58, 'x')), ">c\n# " + std::string(58, 'x') + "\n# \n\\A\\\n"},
      {make(ascii, "c", "A", "x\ny"), ">c\n# x\n# y\n\\A\\\n"},
      {make(ascii, "c", "A", "x\r\n"), ">c\n# x\n# \n\\A\\\n"},
      // Symbols in lines of the width, the backslashes next to the first and last.
      {make(ascii, "w", a60, std::nullopt), ">w\n\\" + a60 + "\\\n"},
      {make(ascii, "w", std::string(130, 'A'), std::nullopt),
       ">w\n\\" + a60 + "\n" + a60 + "\n" + std::string(10, 'A') + "\\\n"},
      {make(ascii, "w", std::string(120, 'A'), std::nullopt), ">w\n\\" + a60 + "\n" + a60 + "\\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    CharWriter out;
    writeConsensus(c.record, out, 60);
    EXPECT_EQ(out.text(), c.want);
  }
}

TEST(WriteConsensus, OtherWidthsAndSets) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet set;
  set.sequences.push_back(make(dna2, "ab", "ACG", "xy"));
  set.sequences.push_back(make(dna2, "c", "T", std::nullopt));
  CharWriter three;
  writeConsensus(set, three, 3);
  EXPECT_EQ(three.text(), ">ab\n# x\n# y\n# \n\\ACG\\\n>c\n\\T\\\n");
  // Width 0 is taken as 1: no name fits, one symbol per line.
  CharWriter zero;
  writeConsensus(set.sequences[1], zero, 0);
  EXPECT_EQ(zero.text(), ">\n\\T\\\n");
  Sequence two = make(dna2, "t", "AC", std::nullopt);
  CharWriter one;
  writeConsensus(two, one, 0);
  EXPECT_EQ(one.text(), ">\n\\A\nC\\\n");
}

}  // namespace
