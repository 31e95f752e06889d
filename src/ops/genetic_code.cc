#include "ops/genetic_code.h"

#include <array>
#include <memory>
#include <string_view>

#include "core/text.h"

namespace {

// The NCBI list as it is published: for the 64 codons in the order TTT, TTC,
// TTA, TTG, TCT, ... GGG (bases T, C, A, G, first base slowest), the amino
// acid and the start row. In the start row 'M' marks a codon that may start a
// protein and '*' one that may end it, which also covers the codons that read
// as an amino acid inside a protein and as a stop at its end (codes 27, 28, 31).
struct CodeRow {
  unsigned id;
  std::string_view aminoAcids;
  std::string_view starts;
};

constexpr CodeRow kCodes[] = {
    {1, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------**--*----M---------------M----------------------------"},
    {2, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG",
     "----------**--------------------MMMM----------**---M------------"},
    {3, "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**----------------------MM---------------M------------"},
    {4, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--MM------**-------M------------MMMM---------------M------------"},
    {5, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG",
     "---M------**--------------------MMMM---------------M------------"},
    {6, "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {9, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "----------**-----------------------M---------------M------------"},
    {10, "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**-----------------------M----------------------------"},
    {11, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------**--*----M------------MMMM---------------M------------"},
    {12, "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**--*----M---------------M----------------------------"},
    {13, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG",
     "---M------**----------------------MM---------------M------------"},
    {14, "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "-----------*-----------------------M----------------------------"},
    {15, "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------*---*--------------------M----------------------------"},
    {16, "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------*---*--------------------M----------------------------"},
    {21, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "----------**-----------------------M---------------M------------"},
    {22, "FFLLSS*SYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "------*---*---*--------------------M----------------------------"},
    {23, "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--*-------**--*-----------------M--M---------------M------------"},
    {24, "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "---M------**-------M---------------M---------------M------------"},
    {25, "FFLLSSSSYY**CCGWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------**-----------------------M---------------M------------"},
    {26, "FFLLSSSSYY**CC*WLLLAPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**--*----M---------------M----------------------------"},
    {27, "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {28, "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**--*--------------------M----------------------------"},
    {29, "FFLLSSSSYYYYCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {30, "FFLLSSSSYYEECC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {31, "FFLLSSSSYYEECCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**-----------------------M----------------------------"},
    {32, "FFLLSSSSYY*WCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------*---*----M------------MMMM---------------M------------"},
    {33, "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "---M-------*-------M---------------M---------------M------------"},
};

constexpr unsigned kLargestId = 33;

// Place of a single base in the published order T, C, A, G; -1 for a set of
// several bases or none.
int placeOf(std::uint8_t bits) {
  switch (bits) {
    case 8: return 0;
    case 2: return 1;
    case 1: return 2;
    case 4: return 3;
    default: return -1;
  }
}

std::unique_ptr<GeneticCode> build(const CodeRow& row) {
  auto code = std::make_unique<GeneticCode>();
  code->id = row.id;
  char residue[64];
  std::uint8_t mark[64];
  for (int i = 0; i < 64; ++i) {
    residue[i] = row.aminoAcids[static_cast<std::size_t>(i)];
    const char s = row.starts[static_cast<std::size_t>(i)];
    mark[i] = static_cast<std::uint8_t>((s == 'M' ? GeneticCode::start : 0) |
                                        (s == '*' || residue[i] == '*' ? GeneticCode::stop : 0));
  }
  // Every codon index: all readings of its three base sets must agree.
  for (int index = 0; index < 4096; ++index) {
    const std::uint8_t sets[3] = {static_cast<std::uint8_t>(index >> 8),
                                  static_cast<std::uint8_t>(index >> 4 & 15),
                                  static_cast<std::uint8_t>(index & 15)};
    char agreed = 0;
    std::uint8_t marks = GeneticCode::start | GeneticCode::stop;
    bool unknown = sets[0] == 0 || sets[1] == 0 || sets[2] == 0;
    for (std::uint8_t a = 1; a <= 8 && !unknown; a <<= 1) {
      if (!(sets[0] & a)) continue;
      for (std::uint8_t b = 1; b <= 8; b <<= 1) {
        if (!(sets[1] & b)) continue;
        for (std::uint8_t c = 1; c <= 8; c <<= 1) {
          if (!(sets[2] & c)) continue;
          const int i = placeOf(a) * 16 + placeOf(b) * 4 + placeOf(c);
          if (agreed == 0) agreed = residue[i];
          else if (agreed != residue[i]) agreed = 'X';
          marks &= mark[i];
        }
      }
    }
    code->residues[static_cast<std::size_t>(index)] = unknown ? 'X' : agreed;
    code->marks[static_cast<std::size_t>(index)] = unknown ? 0 : marks;
  }
  return code;
}

}  // namespace

std::uint8_t baseBits(unsigned char c) {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    const struct {
      char letter;
      std::uint8_t bits;
    } letters[] = {{'A', 1},  {'C', 2},  {'G', 4},  {'T', 8},  {'U', 8},  {'R', 5},
                   {'Y', 10}, {'S', 6},  {'W', 9},  {'K', 12}, {'M', 3},  {'B', 14},
                   {'D', 13}, {'H', 11}, {'V', 7},  {'N', 15}};
    for (const auto& l : letters) {
      t[static_cast<unsigned char>(l.letter)] = l.bits;
      t[static_cast<unsigned char>(asciiLower(l.letter))] = l.bits;
    }
    return t;
  }();
  return table[c];
}

const GeneticCode* geneticCode(unsigned id) {
  // Every code at once, on first use: the workers of a parallel run ask for
  // them at the same time, and a static is built once whoever asks first.
  using Built = std::array<std::unique_ptr<GeneticCode>, kLargestId + 1>;
  static const Built built = [] {
    Built codes;
    for (const CodeRow& row : kCodes) codes[row.id] = build(row);
    return codes;
  }();
  if (id > kLargestId) return nullptr;
  return built[id].get();
}
