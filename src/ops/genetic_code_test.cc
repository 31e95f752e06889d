#include "ops/genetic_code.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>

namespace {

std::uint16_t codon(std::string_view text) {
  return codonIndex(baseBits(static_cast<unsigned char>(text[0])),
                    baseBits(static_cast<unsigned char>(text[1])),
                    baseBits(static_cast<unsigned char>(text[2])));
}

// How one code reads one codon: the residue, and whether it starts or stops.
struct CodonReading {
  const char* what;
  unsigned table;
  const char* codon;
  char residue;
  bool start;
  bool stop;
};

void expectReadings(std::span<const CodonReading> cases) {
  for (const CodonReading& c : cases) {
    SCOPED_TRACE(c.what);
    const GeneticCode* code = geneticCode(c.table);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->id, c.table);
    EXPECT_EQ(code->residue(codon(c.codon)), c.residue);
    EXPECT_EQ(code->isStart(codon(c.codon)), c.start);
    EXPECT_EQ(code->isStop(codon(c.codon)), c.stop);
  }
}

TEST(GeneticCode, CodonsThatSetTheCodesApart) {
  const CodonReading cases[] = {
      {"standard stop", 1, "TGA", '*', false, true},
      {"standard start", 1, "ATG", 'M', true, false},
      {"standard alternative start reads L inside", 1, "TTG", 'L', true, false},
      {"GTG no start in the standard code", 1, "GTG", 'V', false, false},
      {"vertebrate mitochondrial TGA is W", 2, "TGA", 'W', false, false},
      {"vertebrate mitochondrial AGA stops", 2, "AGA", '*', false, true},
      {"vertebrate mitochondrial ATA is M and starts", 2, "ATA", 'M', true, false},
      {"mycoplasma TGA is W", 4, "TGA", 'W', false, false},
      {"mycoplasma TTA starts", 4, "TTA", 'L', true, false},
      {"ciliate TAA is Q", 6, "TAA", 'Q', false, false},
      {"bacterial GTG starts", 11, "GTG", 'V', true, false},
      {"bacterial ATT starts", 11, "ATT", 'I', true, false},
      {"alternative yeast CTG is S", 12, "CTG", 'S', true, false},
      {"SR1 TGA is G", 25, "TGA", 'G', false, false},
      {"SR1 GTG starts", 25, "GTG", 'V', true, false},
      {"Condylostoma TAA is Q inside, a stop at the end", 28, "TAA", 'Q', false, true},
      {"Blastocrithidia TAG is E inside, a stop at the end", 31, "TAG", 'E', false, true},
      {"Balanophoraceae TAG is W", 32, "TAG", 'W', false, false},
      {"Cephalodiscidae TAA is Y", 33, "TAA", 'Y', false, false},
  };
  expectReadings(cases);
}

TEST(GeneticCode, AmbiguousCodonsAgreeOrGiveX) {
  const CodonReading cases[] = {
      {"third position free", 1, "GCN", 'A', false, false},
      {"lower case", 1, "gcn", 'A', false, false},
      {"U reads as T", 1, "UUU", 'F', false, false},
      {"two stops", 1, "TAR", '*', false, true},
      {"two stops in the middle position", 1, "TRA", '*', false, true},
      {"stop or W", 1, "TGR", 'X', false, false},
      {"I or M", 1, "ATN", 'X', false, false},
      {"three readings of I", 1, "ATH", 'I', false, false},
      {"both readings start", 1, "YTG", 'L', true, false},
      {"one reading does not start", 1, "NTG", 'X', false, false},
      {"TGR is W in code 2", 2, "TGR", 'W', false, false},
      {"every base unknown", 1, "NNN", 'X', false, false},
      {"a gap is no base", 1, "A-G", 'X', false, false},
      {"a digit is no base", 1, "AT1", 'X', false, false},
  };
  expectReadings(cases);
}

TEST(GeneticCode, OnlyTheNumbersOfTheList) {
  for (unsigned id = 0; id < 40; ++id) {
    const bool listed = (id >= 1 && id <= 6) || (id >= 9 && id <= 16) || (id >= 21 && id <= 33);
    EXPECT_EQ(geneticCode(id) != nullptr, listed) << id;
  }
  EXPECT_EQ(geneticCode(4294967295u), nullptr);
}

TEST(GeneticCode, ComplementBitsPairTheBases) {
  const struct {
    char base, complement;
  } cases[] = {{'A', 'T'}, {'C', 'G'}, {'G', 'C'}, {'T', 'A'}, {'R', 'Y'}, {'K', 'M'},
               {'S', 'S'}, {'W', 'W'}, {'B', 'V'}, {'D', 'H'}, {'N', 'N'}, {'-', '-'}};
  for (const auto& c : cases)
    EXPECT_EQ(complementBits(baseBits(static_cast<unsigned char>(c.base))),
              baseBits(static_cast<unsigned char>(c.complement)))
        << c.base;
}

}  // namespace
