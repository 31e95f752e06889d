#include "formats/alignment/column.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/test_support.h"

namespace {

Sequence make(const Alphabet& alphabet, std::string_view symbols, std::optional<std::string> assignment) {
  return makeRecord(alphabet, "ignored", symbols, std::move(assignment));
}

std::string columns(const Sequence& s, bool sparse, bool skews) {
  CharWriter out;
  writeColumns(s, out, {sparse ? IndicatorColumns::each : IndicatorColumns::none, skews ? PairColumns::each : PairColumns::none});
  return out.text();
}

TEST(WriteColumns, WorkedTables) {
  const Alphabet dna1 = alphabetNamed("dna1");
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const Alphabet& alphabet;
    std::string_view symbols;
    std::optional<std::string> assignment;
    bool sparse, skews;
    std::string want;
  } cases[] = {
      {dna1, "GATC", "abcd", false, false, "G\ta\nA\tb\nT\tc\nC\td\n"},
      {dna1, "GATC", "abcd", true, false,
       "G\t1\t0\t0\t0\ta\nA\t0\t1\t0\t0\tb\nT\t0\t0\t1\t0\tc\nC\t0\t0\t0\t1\td\n"},
      {dna1, "GATC", "abcd", false, true,
       "G\t1\t1\t0\t0\ta\nA\t0\t0\t1\t1\tb\nT\t0\t0\t1\t-1\tc\nC\t1\t-1\t0\t0\td\n"},
      {dna2, "GATC", "abcd", false, true,
       "G\t1\t 1\t0\t 0\ta\nA\t0\t 0\t1\t 1\tb\nT\t0\t 0\t1\t-1\tc\nC\t1\t-1\t0\t 0\td\n"},
      {dna2, "N", "n", false, true, "N\t0\t 0\t0\t 0\tn\n"},
      {dna2, "N", "n", true, false, "N\t0\t0\t0\t0\tn\n"},  // a union of bases is none of them
      {dna2, "GA", "ab", true, true, "G\t1\t0\t0\t0\t1\t 1\t0\t 0\ta\nA\t0\t1\t0\t0\t0\t 0\t1\t 1\tb\n"},
      {dna1, "G", std::nullopt, false, false, "G\t\n"},
      {dna1, "", std::nullopt, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(columns(make(c.alphabet, c.symbols, c.assignment), c.sparse, c.skews), c.want);
  }
}

TEST(WriteColumns, AlphabetsGiveTheirColumns) {
  const Alphabet binary = alphabetNamed("binary");
  const Alphabet protein = alphabetNamed("protein");
  const Alphabet ascii = alphabetNamed("ascii");
  const Alphabet rna1 = alphabetNamed("rna1");
  EXPECT_EQ(columns(make(binary, "01", std::nullopt), true, true), "0\t1\t0\t1\t 1\t\n1\t0\t1\t1\t-1\t\n");
  EXPECT_EQ(columns(make(rna1, "U", std::nullopt), false, true), "U\t0\t0\t1\t-1\t\n");
  // Without a complement table there are no pair columns.
  EXPECT_EQ(columns(make(protein, "MK", "hh"), false, true), columns(make(protein, "MK", "hh"), false, false));
  EXPECT_EQ(columns(make(ascii, "A", std::nullopt), false, true), "A\t\n");
  // One indicator per code.
  const std::string proteinLine = columns(make(protein, "M", std::nullopt), true, false);
  EXPECT_EQ(proteinLine.size(), 2u + 2u * protein.size + 1u);
  const std::string asciiLine = columns(make(ascii, "A", std::nullopt), true, false);
  EXPECT_EQ(asciiLine.size(), 2u + 2u * 255u + 1u);
  EXPECT_EQ(asciiLine[2 + 2 * ascii.lookup['A']], '1');
}

TEST(WriteColumns, RecordsWithoutCodesAndSets) {
  const Alphabet dna1 = alphabetNamed("dna1");
  Sequence bare;
  bare.alphabet = &dna1;
  bare.length = 1;
  bare.assignment = "x";
  EXPECT_EQ(columns(bare, true, true), "\t\t\t\t\t\t\t\t\tx\n");
  SequenceSet set;
  set.sequences.push_back(make(dna1, "GA", std::nullopt));
  set.sequences.push_back(make(dna1, "T", "t"));
  CharWriter out;
  writeColumns(set, out, ColumnLayout{});
  EXPECT_EQ(out.text(), "G\t\nA\t\nT\tt\n");
}

}  // namespace
