#include "ops/assignment_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "ops/pattern_search.h"

namespace {

TEST(ExtractAssignmentMatches, FlanksNamesAndStops) {
  const Alphabet rna2 = alphabetNamed("rna2");
  const struct {
    const char* symbols;
    const char* assignment;
    const char* pattern;
    std::uint32_t b, e;
    std::vector<std::string> want;
  } cases[] = {
      {"GGACUUCC", "..HHHH..", "H+", 1, 0, {"r1_2-6=GACUU/.HHHH"}},
      {"GGACUUCC", "..HHHH..", "H+", 0, 0, {"r1_3-6=ACUU/HHHH"}},
      {"GGACUUCC", "..HHHH..", "H+", 2, 2, {"r1_1-8=GGACUUCC/..HHHH.."}},
      {"GGACUUCC", "..HHHH..", "H+", 0, 3, {}},             // the right flank passes the end
      {"GGACUUCC", "..HHHH..", "H+", 9, 0, {}},             // b beyond the length
      {"GGACUUCC", "..HHHH..", "H", 0, 0, {"r1_3-3=A/H", "r1_4-4=C/H", "r1_5-5=U/H", "r1_6-6=U/H"}},
      {"GGACUUCC", "HH..HH..", "H+", 0, 1, {"r1_1-3=GGA/HH.", "r1_5-7=UUC/HH."}},
      {"GGACUUCC", "HH..HH..", "H+", 0, 4, {"r1_1-6=GGACUU/HH..HH"}},  // a failing match ends the search
      {"GGACUUCC", "HH..HH..", "^H+", 0, 0, {"r1_1-2=GG/HH"}},           // "^" only in the first search
      {"GGACUUCC", "HH..HH..", "^H+", 4, 0, {"r1_1-6=GGACUU/HH..HH"}},   // ... where it starts at offset b
      {"GGACUUCC", "..HHHH..", "G+", 0, 0, {}},             // the symbols are not searched
      {"GGACUUCC", "..HHHH..", "h", 0, 0, {}},              // case counts
      {"GGACUUCC", "..EEHH..", "[EH]+$", 0, 0, {}},
      {"GGACUUCC", "..EEHHEE", "[EH]+$", 0, 0, {"r1_3-8=ACUUCC/EEHHEE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.assignment);
    SequenceSet input, result;
    input.sequences.push_back(makeRecord(rna2, "r1", c.symbols, c.assignment));
    Regex regex(c.pattern);
    extractAssignmentMatches(result, input, regex, c.b, c.e);
    EXPECT_EQ(pieces(result), c.want);
  }
}

TEST(ExtractAssignmentMatches, SourcesWithoutAssignmentOrNameOrCodes) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(ascii, "none", "HHHH", std::nullopt));  // skipped, whatever the symbols
  input.sequences.push_back(makeRecord(ascii, std::nullopt, "abcd", ".HH."));
  input.sequences.push_back(makeRecord(ascii, "", "abcd", "HH.."));
  Sequence noCodes;
  noCodes.alphabet = &ascii;
  noCodes.name = "bare";
  noCodes.length = 3;
  noCodes.assignment = "xHx";
  input.sequences.push_back(std::move(noCodes));
  Regex regex("H+");
  extractAssignmentMatches(result, input, regex, 0, 0);
  EXPECT_EQ(pieces(result), (std::vector<std::string>{"2-3=bc/HH", "_1-2=ab/HH", "bare_2-2=/H"}));
  ASSERT_EQ(result.sequences.size(), 3u);
  EXPECT_EQ(result.sequences[2].length, 1u);
  EXPECT_FALSE(result.sequences[2].hasCodes());
}

TEST(ExtractAssignmentMatches, PiecesAreOwnCopiesAndFollowEarlierPieces) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet input, result;
  Sequence s = makeRecord(dna2, "s", "ACGTACGT", "..HH..HH");
  s.comment = "note";
  input.sequences.push_back(s);
  input.sequences.push_back(makeRecord(dna2, "t", "GGGG", "HHHH"));
  Regex symbols("CG");
  extractMatches(result, input, symbols, 0, 0);
  Regex helices("HH");
  extractAssignmentMatches(result, input, helices, 0, 0);
  EXPECT_EQ(pieces(result), (std::vector<std::string>{"s_2-3=CG/.H", "s_6-7=CG/.H", "s_3-4=GT/HH",
                                                      "s_7-8=GT/HH", "t_1-2=GG/HH", "t_3-4=GG/HH"}));
  for (const Sequence& piece : result.sequences) {
    EXPECT_EQ(piece.alphabet, &dna2);
    EXPECT_EQ(piece.codes.size(), piece.length);
    EXPECT_EQ(piece.assignment->size(), piece.length);
    EXPECT_FALSE(piece.comment);
    EXPECT_FALSE(piece.features);
  }
  // The source's assignment is as it was.
  EXPECT_EQ(input.sequences[0].assignment, "..HH..HH");
}

TEST(ExtractAssignmentMatches, EmptyMatchesEnd) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(ascii, "x", "abcd", "CHHC"));
  Regex regex("H*");
  extractAssignmentMatches(result, input, regex, 0, 0);
  EXPECT_EQ(pieces(result), (std::vector<std::string>{"x_1-0=/", "x_2-3=bc/HH", "x_4-3=/", "x_5-4=/"}));
}

TEST(ExtractAssignmentMatches, PiecesOfAQualityLineKeepItsKind) {
  // Quality trimming: every stretch of Phred 20 or more ('5' to 'J').
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(dna2, "r", "ACGTACGTAC", "#5J(JJ<I5#"));
  input.sequences.back().assignmentKind = AssignmentKind::quality;
  extractAssignmentMatches(result, input, Regex("[5-J]{2,}"), 0, 0);
  Regex any(".+");
  extractMatches(result, input, any, 0, 0);
  EXPECT_EQ(pieces(result), (std::vector<std::string>{"r_2-3=CG/5J", "r_5-9=ACGTA/JJ<I5",
                                                       "r_1-10=ACGTACGTAC/#5J(JJ<I5#"}));
  for (const Sequence& piece : result.sequences) EXPECT_EQ(piece.assignmentKind, AssignmentKind::quality);
}

}  // namespace
