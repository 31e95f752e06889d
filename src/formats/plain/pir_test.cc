#include "formats/plain/pir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

// A record as PIR text holds it; PIR records have no assignment.
struct Expected {
  std::string name;
  std::string symbols;
  std::string comment;
};

SequenceSet read(const Alphabet& alphabet, std::string_view text) { return readText(readPir, alphabet, text); }

TEST(ReadPir, RecordsSequencesAndComments) {
  const Alphabet protein = alphabetNamed("protein");
  const struct {
    std::string in;
    std::vector<Expected> records;
  } cases[] = {
      {">P1;CRAB\nACDE\nFG*\nsome note\n>P1;LOBSTER\nKL*\n",
       {{"P1;CRAB", "ACDEFG", "some note\n"}, {"P1;LOBSTER", "KL", ""}}},
      {">P1;X\r\nAC*\r\n", {{"P1;X\r", "AC", "\n"}}},  // the CR stays in the name
      // A conventional title line is sequence text: its letters are positions.
      {">P1;X\ncrab  protein\nAC*\n", {{"P1;X", "CRA-PR-TEINAC", ""}}},
      {"", {}},
      {"no record here\n", {}},
      {"lead\n>x\nA*", {{"x", "A", ""}}},
      {">x\nA*Bnote", {{"x", "A", "note"}}},  // one character after '*' is dropped
      {">x\nA>C*\n", {{"x", "A-C", ""}}},      // a '>' before the '*' is a position
      {">x\nAC\n>y\nD*\n", {{"x", "AC-YD", ""}}},  // without '*' the sequence runs on
      {">x\nAC", {{"x", "AC", ""}}},
      {">a b\tc\nK*\n\n  x\n\n>b\nL*\n", {{"a b\tc", "K", "\n  x\n\n"}, {"b", "L", ""}}},
      {">x", {{"x", "", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<ExpectedRecord> records;
    for (const Expected& r : c.records) records.push_back({r.name, r.symbols, std::nullopt, r.comment});
    expectRecords(read(protein, c.in), records, protein);
  }
}

TEST(WritePir, Layout) {
  const Alphabet protein = alphabetNamed("protein");
  const std::string k130(130, 'K');
  const struct {
    Sequence in;
    std::uint16_t width;
    std::string out;
  } cases[] = {
      {makeRecord(protein, "P1;CRAB", "ACDEFG", std::nullopt, "some note\n"), 60, ">P1;CRAB\nACDEFG*\nsome note\n"},
      {makeRecord(protein, "w", k130, std::nullopt, std::nullopt), 60,
       ">w\n" + std::string(60, 'K') + "\n" + std::string(60, 'K') + "\n" + std::string(10, 'K') + "*\n"},
      {makeRecord(protein, "e", "", std::nullopt, ""), 60, ">e*\n"},
      {makeRecord(protein, std::nullopt, "", std::nullopt, std::nullopt), 60, ">*\n"},
      {makeRecord(protein, "a\rb\nc\td e", "A", std::nullopt, std::nullopt), 60, ">a b c\td e\nA*\n"},
      {makeRecord(protein, "x", "ACDEF", "HHHEE", "c"), 3, ">x\nACD\nEF*\n\nHHH\nEE*\nc\n"},
      {makeRecord(protein, "x", "", "", std::nullopt), 3, ">x*\n*\n"},
      {makeRecord(protein, "x", "A", std::nullopt, "a>b\n>c"), 60, ">x\nA*\na b\n c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    CharWriter out;
    writePir(c.in, out, c.width);
    EXPECT_EQ(out.text(), c.out);
  }
}

TEST(WritePir, WhatIsWrittenReadsBack) {
  const Alphabet protein = alphabetNamed("protein");
  SequenceSet set;
  set.sequences.push_back(makeRecord(protein, "P1;A", std::string(70, 'W'), std::nullopt, "note > here"));
  set.sequences.push_back(makeRecord(protein, "P1;B", "MK", std::nullopt, std::nullopt));
  CharWriter out;
  writePir(set, out, 60);
  SequenceSet back = read(protein, out.text());
  ASSERT_EQ(back.sequences.size(), 2u);
  EXPECT_EQ(back.sequences[0].name, "P1;A");
  EXPECT_EQ(symbolsOf(back.sequences[0]), std::string(70, 'W'));
  EXPECT_EQ(back.sequences[0].comment, "note   here\n");
  EXPECT_EQ(back.sequences[1].name, "P1;B");
  EXPECT_EQ(symbolsOf(back.sequences[1]), "MK");
  EXPECT_EQ(back.sequences[1].comment, "");
}

}  // namespace
