#include "formats/plain/stats.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/text.h"

namespace {

constexpr std::string_view kHeader =
    "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\tQ1\tQ2\tQ3\tsum_gap\tN50\t"
    "Q20(%)\tQ30(%)\tGC(%)\tL50\tN90\tsum_N\n";

constexpr unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }

// The median of lengths[begin, end), which is not empty.
double medianOf(const std::vector<std::uint32_t>& lengths, std::size_t begin, std::size_t end) {
  const std::size_t n = end - begin;
  const std::size_t middle = begin + n / 2;
  if (n % 2 == 1) return lengths[middle];
  return (static_cast<double>(lengths[middle - 1]) + static_cast<double>(lengths[middle])) / 2;
}

// The length at which the longest of the sorted lengths first add up to
// `parts` tenths of `sum`, and how many lengths that takes.
std::pair<std::uint64_t, std::uint64_t> reachOf(const std::vector<std::uint32_t>& sorted, std::uint64_t sum,
                                                unsigned parts) {
  std::uint64_t reached = 0;
  for (std::size_t k = sorted.size(); k-- > 0;) {
    reached += sorted[k];
    if (reached * 10 >= sum * parts) return {sorted[k], sorted.size() - k};
  }
  return {0, 0};
}

void writeFixed(CharWriter& out, double value, int decimals) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  out.write(text, static_cast<std::size_t>(n));
}

double percentOf(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Folds the code counts into the symbol counts of the alphabet they were
// counted in.
void foldCodes(OperandTally& tally) {
  if (tally.alphabet != nullptr) {
    for (int c = 0; c < 256; ++c) {
      const auto code = static_cast<std::uint8_t>(c);
      const std::uint64_t n = tally.codes.of(code);
      if (n != 0) tally.symbols[static_cast<unsigned char>(tally.alphabet->symbolOf(code))] += n;
    }
  }
  tally.codes = ByteCounts{};
  tally.alphabet = nullptr;
}

// How often the symbols of `letters` (upper case) occur, in either case.
std::uint64_t countOf(const std::array<std::uint64_t, 256>& symbols, std::string_view letters) {
  std::uint64_t n = 0;
  for (char c : letters) n += symbols[byteOf(c)] + symbols[byteOf(asciiLower(c))];
  return n;
}

void writeLine(const InputOperand& operand, OperandTally& tally, CharWriter& out) {
  foldCodes(tally);
  const LengthSummary lengths = summariseLengths(tally.lengths);
  const auto& symbols = tally.symbols;
  std::uint64_t qualities = 0, q20 = 0, q30 = 0;
  for (int c = 0; c < 256; ++c) {
    const std::uint64_t n = tally.qualities.of(static_cast<std::uint8_t>(c));
    qualities += n;
    if (c >= 33 + 20) q20 += n;
    if (c >= 33 + 30) q30 += n;
  }
  // GC over the letters that tell whether a base is G or C: S is, W is not.
  const std::uint64_t gc = countOf(symbols, "GCS");
  const std::uint64_t told = gc + countOf(symbols, "ATUW");
  const std::uint64_t gaps = symbols[byteOf('-')] + symbols[byteOf('.')];

  auto tab = [&] { out.put('\t'); };
  out.write(operand.file);
  tab();
  out.write(operand.format);
  tab();
  out.write(sequenceType(symbols));
  for (std::uint64_t n : {lengths.count, lengths.sum, lengths.min}) {
    tab();
    out.number(n);
  }
  tab();
  writeFixed(out, lengths.mean, 1);
  tab();
  out.number(lengths.max);
  for (double q : {lengths.q1, lengths.q2, lengths.q3}) {
    tab();
    writeFixed(out, q, 1);
  }
  tab();
  out.number(gaps);
  tab();
  out.number(lengths.n50);
  for (double percent : {percentOf(q20, qualities), percentOf(q30, qualities), percentOf(gc, told)}) {
    tab();
    writeFixed(out, percent, 2);
  }
  for (std::uint64_t n : {lengths.l50, lengths.n90, countOf(symbols, "N")}) {
    tab();
    out.number(n);
  }
  out.put('\n');
}

}  // namespace

void ByteCounts::add(const std::uint8_t* bytes, std::size_t n) {
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    ++lanes[0][bytes[k]];
    ++lanes[1][bytes[k + 1]];
    ++lanes[2][bytes[k + 2]];
    ++lanes[3][bytes[k + 3]];
  }
  for (; k < n; ++k) ++lanes[0][bytes[k]];
}

LengthSummary summariseLengths(std::vector<std::uint32_t>& lengths) {
  LengthSummary s;
  if (lengths.empty()) return s;
  std::sort(lengths.begin(), lengths.end());
  const std::size_t n = lengths.size();
  s.count = n;
  for (std::uint32_t length : lengths) s.sum += length;
  s.min = lengths.front();
  s.max = lengths.back();
  s.mean = static_cast<double>(s.sum) / static_cast<double>(n);
  s.q2 = medianOf(lengths, 0, n);
  if (n == 1) {
    s.q1 = s.q3 = s.q2;
  } else {
    s.q1 = medianOf(lengths, 0, n / 2);
    s.q3 = medianOf(lengths, n - n / 2, n);
  }
  std::tie(s.n50, s.l50) = reachOf(lengths, s.sum, 5);
  s.n90 = reachOf(lengths, s.sum, 9).first;
  return s;
}

std::string_view sequenceType(const std::array<std::uint64_t, 256>& symbols) {
  bool letters = false, dna = true, rna = true, u = false;
  for (int c = 0; c < 256; ++c) {
    if (symbols[c] == 0 || !isAsciiLetter(static_cast<char>(c))) continue;
    letters = true;
    const char upper = asciiUpper(static_cast<char>(c));
    const bool ambiguity = std::string_view("ACGNRYSWKMBDHV").find(upper) != std::string_view::npos;
    dna &= ambiguity || upper == 'T';
    rna &= ambiguity || upper == 'U';
    u |= upper == 'U';
  }
  if (!letters) return "";
  if (dna) return "DNA";
  if (rna && u) return "RNA";
  return "Protein";
}

void tallyPiece(const Sequence& piece, std::size_t operand, StatsOutput& stats) {
  if (operand >= stats.tallies.size()) stats.tallies.resize(operand + 1);
  OperandTally& tally = stats.tallies[operand];
  tally.lengths.push_back(piece.length);
  const std::uint32_t spelled = spelledLength(piece);
  if (spelled != 0) {
    if (tally.alphabet != piece.alphabet) {
      foldCodes(tally);
      tally.alphabet = piece.alphabet;
    }
    tally.codes.add(piece.codes.data(), spelled);
  }
  if (piece.assignmentKind == AssignmentKind::quality && piece.assignment) {
    const std::string& quality = *piece.assignment;
    tally.qualities.add(reinterpret_cast<const std::uint8_t*>(quality.data()), quality.size());
  }
}

void writeStats(StatsOutput& stats, CharWriter& out) {
  out.write(kHeader);
  if (stats.tallies.size() < stats.operands.size()) stats.tallies.resize(stats.operands.size());
  for (std::size_t k = 0; k < stats.tallies.size(); ++k) {
    const InputOperand unnamed{"-", ""};
    writeLine(k < stats.operands.size() ? stats.operands[k] : unnamed, stats.tallies[k], out);
  }
  stats.tallies.clear();
}
