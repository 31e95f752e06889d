// Statistics: one line per input operand summarising the pieces cut from it,
// in the columns of `seqkit stats -a -T` and three more (L50, N90, sum_N).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/alphabet.h"
#include "core/char_writer.h"
#include "core/sequence.h"

/// An input operand as the summary names it.
struct InputOperand {
  std::string file;         // as given; "-" for standard input
  std::string_view format;  // "FASTA", "GenBank", ...; "" where unknown
};

/// Counts of the bytes 0..255, in four lanes so that a run of one byte does
/// not wait on its own count; a byte's count is the sum of its lanes.
struct ByteCounts {
  std::array<std::array<std::uint64_t, 256>, 4> lanes{};
  void add(const std::uint8_t* bytes, std::size_t n);
  std::uint64_t of(std::uint8_t byte) const {
    return lanes[0][byte] + lanes[1][byte] + lanes[2][byte] + lanes[3][byte];
  }
};

/// What the summary keeps of the pieces of one operand: their lengths and
/// counts, never the pieces.
struct OperandTally {
  std::vector<std::uint32_t> lengths;          // one per piece, in the order taken
  const Alphabet* alphabet = nullptr;          // the alphabet `codes` counts codes of
  ByteCounts codes;                            // positions by code
  std::array<std::uint64_t, 256> symbols{};    // positions by symbol, once counted in another alphabet
  ByteCounts qualities;                        // quality characters of FASTQ pieces
};

struct StatsOutput {
  std::vector<InputOperand> operands;  // every operand of the run, in order
  std::vector<OperandTally> tallies;   // by operand index
};

/// The figures of a set of lengths. Quartiles: Q2 is the median (the mean of
/// the two middle lengths for an even count); Q1 and Q3 are the medians of
/// the lower and the upper half, the middle length left out for an odd
/// count; with one length all three are that length. N50 (N90) is the
/// length at which the longest pieces first add up to half (90 %) of the
/// total, L50 how many pieces that takes. Every figure is 0 without lengths.
struct LengthSummary {
  std::uint64_t count = 0;
  std::uint64_t sum = 0;
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  double mean = 0;
  double q1 = 0;
  double q2 = 0;
  double q3 = 0;
  std::uint64_t n50 = 0;
  std::uint64_t l50 = 0;
  std::uint64_t n90 = 0;
};

/// Sorts `lengths` and summarises them.
LengthSummary summariseLengths(std::vector<std::uint32_t>& lengths);

/// "DNA", "RNA" or "Protein" from the letters counted (either case): DNA
/// when every letter is an IUPAC nucleotide code with T (ACGTRYSWKMBDHVN),
/// RNA when every letter is one with U instead and U occurs, else Protein;
/// "" when no letter was counted.
std::string_view sequenceType(const std::array<std::uint64_t, 256>& symbols);

/// Counts one piece towards operand `operand` (operands past the described
/// ones are added, named "-").
void tallyPiece(const Sequence& piece, std::size_t operand, StatsOutput& stats);

/// Writes the header line and one line per operand, then empties the
/// tallies (the operands stay described) for another pass.
void writeStats(StatsOutput& stats, CharWriter& out);
