#include "formats/plain/stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

TEST(SummariseLengths, QuartilesMediansAndN50) {
  const struct {
    const char* description;
    std::vector<std::uint32_t> lengths;
    double q1, q2, q3;
    std::uint64_t n50, l50, n90;
  } cases[] = {
      {"none: every figure 0", {}, 0, 0, 0, 0, 0, 0},
      {"one: all quartiles are its length", {9}, 9, 9, 9, 9, 1, 9},
      {"two: the halves are one length each", {2, 4}, 2, 3, 4, 4, 1, 2},
      {"odd count: the middle left out of both halves", {10, 2, 7}, 2, 7, 10, 10, 1, 2},
      {"even count: means of the two middle lengths", {1, 2, 3, 4, 5, 6}, 2, 3.5, 5, 5, 2, 2},
      {"odd count of five", {1, 2, 3, 4, 5}, 1.5, 3, 4.5, 4, 2, 2},
      {"equal lengths: no quartile at half the length", {150, 150, 150, 150}, 150, 150, 150, 150, 2, 150},
      {"half reached exactly counts as reached", {5, 3, 2}, 2, 3, 5, 5, 1, 2},
      {"lengths of 0", {0, 0, 0}, 0, 0, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::vector<std::uint32_t> lengths = c.lengths;
    const LengthSummary s = summariseLengths(lengths);
    EXPECT_EQ(s.count, c.lengths.size());
    EXPECT_DOUBLE_EQ(s.q1, c.q1);
    EXPECT_DOUBLE_EQ(s.q2, c.q2);
    EXPECT_DOUBLE_EQ(s.q3, c.q3);
    EXPECT_EQ(s.n50, c.n50);
    EXPECT_EQ(s.l50, c.l50);
    EXPECT_EQ(s.n90, c.n90);
  }
}

TEST(SequenceType, FromTheLettersCounted) {
  const struct {
    const char* description;
    std::string letters;
    std::string_view type;
  } cases[] = {
      {"no letter", "-.*", ""},
      {"nothing", "", ""},
      {"bases", "ACGT", "DNA"},
      {"lower case and ambiguity codes", "acgtnRYKM", "DNA"},
      {"neither T nor U", "ACG", "DNA"},
      {"U without T", "ACGU", "RNA"},
      {"T and U", "ACGTU", "Protein"},
      {"amino acids", "MKLVWQ", "Protein"},
      {"gaps and stops are not letters", "ACGT-.*", "DNA"},
  };
  for (const auto& c : cases) {
    std::array<std::uint64_t, 256> symbols{};
    for (char l : c.letters) ++symbols[static_cast<unsigned char>(l)];
    EXPECT_EQ(sequenceType(symbols), c.type) << c.description;
  }
}

// The line of one operand after the header.
std::string lineOf(StatsOutput& stats) {
  CharWriter out;
  writeStats(stats, out);
  const std::string text = out.text();
  return text.substr(text.find('\n') + 1);
}

TEST(WriteStats, EveryColumn) {
  static const Alphabet ascii = alphabetNamed("ascii");
  StatsOutput stats;
  stats.operands.push_back({"in.fq", "FASTQ"});
  Sequence read = makeRecord(ascii, "r", "ACGTNN-.S");
  read.assignment = "!+5?IIIII";  // Phred 0, 10, 20, 30 and 40
  read.assignmentKind = AssignmentKind::quality;
  tallyPiece(read, 0, stats);
  tallyPiece(makeRecord(ascii, "s", "gcw"), 0, stats);
  // 12 positions; GC: C, G, S, g, c of A, C, G, T, S, g, c, w.
  EXPECT_EQ(lineOf(stats),
            "in.fq\tFASTQ\tDNA\t2\t12\t3\t6.0\t9\t3.0\t6.0\t9.0\t2\t9\t77.78\t66.67\t62.50\t1\t3\t2\n");
}

TEST(WriteStats, OneLinePerOperandEvenWithoutPieces) {
  static const Alphabet ascii = alphabetNamed("ascii");
  StatsOutput stats;
  stats.operands = {{"a.fa", "FASTA"}, {"b.fa", "FASTA"}};
  tallyPiece(makeRecord(ascii, "x", "ACG"), 1, stats);
  EXPECT_EQ(lineOf(stats),
            "a.fa\tFASTA\t\t0\t0\t0\t0.0\t0\t0.0\t0.0\t0.0\t0\t0\t0.00\t0.00\t0.00\t0\t0\t0\n"
            "b.fa\tFASTA\tDNA\t1\t3\t3\t3.0\t3\t3.0\t3.0\t3.0\t0\t3\t0.00\t0.00\t66.67\t1\t3\t0\n");
  // The tallies were emptied for another pass; the operands stay.
  EXPECT_EQ(lineOf(stats).substr(0, 10), "a.fa\tFASTA");
  EXPECT_EQ(stats.operands.size(), 2u);
}

TEST(WriteStats, PiecesOfTwoAlphabetsCountTheirOwnSymbols) {
  static const Alphabet dna2 = alphabetNamed("dna2");
  static const Alphabet ascii = alphabetNamed("ascii");
  StatsOutput stats;
  tallyPiece(makeRecord(dna2, "n", "GGCA"), 0, stats);
  tallyPiece(makeRecord(ascii, "p", "MQ*"), 0, stats);
  tallyPiece(makeRecord(dna2, "n", "TTNN"), 0, stats);
  EXPECT_EQ(lineOf(stats),
            "-\t\tProtein\t3\t11\t3\t3.7\t4\t3.0\t4.0\t4.0\t0\t4\t0.00\t0.00\t50.00\t2\t3\t2\n");
}

}  // namespace
