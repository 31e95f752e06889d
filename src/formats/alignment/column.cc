#include "formats/alignment/column.h"

#include <array>
#include <vector>

namespace {

// Codes that get a column of their own: the basic symbols 1, 2, 4, ... of a
// bit-set alphabet, every code of any other.
std::vector<std::uint8_t> indicatorCodes(const Alphabet& alphabet) {
  std::vector<std::uint8_t> codes;
  if (alphabet.isBitCoded) {
    for (unsigned c = 1; c < alphabet.size; c <<= 1) codes.push_back(static_cast<std::uint8_t>(c));
  } else {
    for (unsigned c = 0; c < alphabet.size; ++c) codes.push_back(static_cast<std::uint8_t>(c));
  }
  return codes;
}

// Each complementary pair once, at its smaller code.
std::vector<std::uint8_t> pairCodes(const Alphabet& alphabet) {
  std::vector<std::uint8_t> codes;
  if (!alphabet.hasComplement()) return codes;
  for (std::uint8_t c : indicatorCodes(alphabet))
    if (alphabet.complementOf(c) >= c) codes.push_back(c);
  return codes;
}

}  // namespace

void writeColumns(const Sequence& record, CharWriter& out, ColumnLayout layout) {
  const std::uint32_t length = record.length;
  if (length == 0) return;
  static const Alphabet kNone{};
  const Alphabet& alphabet = record.alphabet ? *record.alphabet : kNone;
  const bool haveCodes = record.codes.size() >= length;
  const std::string* assignment = record.assignment ? &*record.assignment : nullptr;
  const std::vector<std::uint8_t> indicators = layout.indicators == IndicatorColumns::each ? indicatorCodes(alphabet) : std::vector<std::uint8_t>{};
  const std::vector<std::uint8_t> pairs = layout.pairs == PairColumns::each ? pairCodes(alphabet) : std::vector<std::uint8_t>{};
  // In bit-set alphabets the second pair column's 1 and 0 get a space, which
  // aligns them with -1.
  const std::string_view same = alphabet.isBitCoded ? "1\t 1\t" : "1\t1\t";
  const std::string_view neither = alphabet.isBitCoded ? "0\t 0\t" : "0\t0\t";

  // The indicator columns of a position are a row of zeros with at most one
  // 1 in it: copy the row whole and set the 1, rather than build up to 256
  // columns a character at a time.
  std::string zeros;
  for (std::size_t k = 0; k < indicators.size(); ++k) zeros.append(haveCodes ? "0\t" : "\t");
  std::array<int, 256> indicatorColumn;
  indicatorColumn.fill(-1);
  for (std::size_t k = 0; k < indicators.size(); ++k) indicatorColumn[indicators[k]] = static_cast<int>(k);

  std::string line;
  for (std::uint32_t i = 0; i < length; ++i) {
    line.clear();
    if (haveCodes) line.push_back(alphabet.symbolOf(record.codes[i]));
    line.push_back('\t');
    const std::size_t row = line.size();
    line.append(zeros);
    if (haveCodes && indicatorColumn[record.codes[i]] >= 0) line[row + 2 * indicatorColumn[record.codes[i]]] = '1';
    for (std::uint8_t c : pairs) {
      if (!haveCodes) {
        line.append("\t\t");
      } else if (record.codes[i] == c) {
        line.append(same);
      } else if (record.codes[i] == alphabet.complementOf(c)) {
        line.append("1\t-1\t");
      } else {
        line.append(neither);
      }
    }
    if (assignment && i < assignment->size()) line.push_back((*assignment)[i]);
    line.push_back('\n');
    out.write(line);
  }
}

void writeColumns(const SequenceSet& set, CharWriter& out, ColumnLayout layout) {
  for (const Sequence& record : set.sequences) writeColumns(record, out, layout);
}
