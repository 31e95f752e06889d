#include "core/alphabet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string roundTrip(const Alphabet& alphabet, std::string_view text) {
  std::string out;
  for (unsigned char c : text) out.push_back(alphabet.symbolOf(alphabet.lookup[c]));
  return out;
}

TEST(Alphabet, NamesSelectTheirRows) {
  const struct {
    const char* name;
    int size;
    const char* firstSymbols;
    bool complement, degeneracy, bitCoded;
  } cases[] = {
      {"ascii", 255, "\x01\x02\x03", false, false, false},
      {"binary", 4, "-01*", true, false, true},
      {"dna1", 4, "GATC", true, false, false},
      {"DNA2", 16, "-GARTKWDCSMVYBHN", true, true, true},
      {"protein", 22, "-ARNDCQEGHILKMFPSTWYVX", false, false, false},
      {"rna1", 4, "GAUC", true, false, false},
      {"Rna2", 16, "-GARUKWDCSMVYBHN", true, true, true},
      {"dna", 16, "-GARTKWDCSMVYBHN", true, true, true},
      {"DNA", 16, "-GARTKWDCSMVYBHN", true, true, true},
      {"Rna", 16, "-GARUKWDCSMVYBHN", true, true, true},
      {"PROTEIN", 22, "-ARNDCQEGHILKMFPSTWYVX", false, false, false},
      {"dna3", 38, "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*", true, false, false},
      {"dnadna", 38, "-0123456789", true, false, false},
      {"", 38, "-0123456789", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alphabet a = alphabetNamed(c.name);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.symbols.size(), static_cast<std::size_t>(c.size));
    EXPECT_EQ(a.symbols.substr(0, std::strlen(c.firstSymbols)), c.firstSymbols);
    EXPECT_EQ(a.hasComplement(), c.complement);
    EXPECT_EQ(!a.degeneracy.empty(), c.degeneracy);
    EXPECT_EQ(a.isBitCoded, c.bitCoded);
    EXPECT_EQ(a.lookup[0], a.size);  // the NUL byte stands at the terminator
    if (c.complement) {
      EXPECT_EQ(a.complement.size(), a.symbols.size());
    }
  }
}

TEST(Alphabet, CharactersBecomeCodesAndBack) {
  const struct {
    const char* alphabet;
    const char* in;
    const char* out;
  } cases[] = {
      {"dna1", "acgtn", "ACGTG"},  {"dna2", "acgtn", "ACGTN"}, {"protein", "MKV*", "MKV-"},
      {"ascii", "acgt", "acgt"},   {"nucleic", "acgu", "ACGU"},    {"dna2", "u", "-"},
      {"rna1", "T", "G"},          {"binary", "01x*", "01-*"},
      {"dna", "acgtu", "ACGT-"},   {"rna", "acgtu", "ACG-U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.alphabet) + " " + c.in);
    EXPECT_EQ(roundTrip(alphabetNamed(c.alphabet), c.in), c.out);
  }
}

TEST(Alphabet, ArithmeticConversionOnlyWhereItHoldsForEveryByte) {
  for (const char* name : {"ascii", "ASCII", "dna1", "dna2", "protein", "rna2", "binary", "other"}) {
    SCOPED_TRACE(name);
    const Alphabet a = alphabetNamed(name);
    bool holds = true;
    for (int c = 0; c < 256; ++c)
      holds = holds && a.lookup[c] == static_cast<std::uint8_t>(c - 1) && a.symbolOf(static_cast<std::uint8_t>(c)) == static_cast<char>(c + 1);
    EXPECT_EQ(a.codesAreBytesMinusOne, holds);
    EXPECT_EQ(a.codesAreBytesMinusOne, equalsIgnoreCase(name, "ascii"));
  }
}

TEST(Alphabet, BulkConversionGivesWhatTheTablesGive) {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(round == 1 ? 255 - c : c));
  for (const char* name : {"ascii", "dna2", "dna1", "rna2", "protein", "other"}) {
    SCOPED_TRACE(name);
    const Alphabet a = alphabetNamed(name);
    // Every length up to past two vector blocks, from every start up to one block.
    for (std::size_t from : {0u, 1u, 31u}) {
      for (std::size_t n = 0; n <= 70; ++n) {
        std::vector<std::uint8_t> codes(n + 1, 0xAB);
        encodeBytes(a, bytes.data() + from, n, codes.data());
        std::string spelled(n + 1, '#');
        spellCodes(a, codes.data(), n, spelled.data());
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(codes[i], a.lookup[static_cast<unsigned char>(bytes[from + i])]) << n << " " << i;
          ASSERT_EQ(spelled[i], a.symbolOf(codes[i])) << n << " " << i;
        }
        EXPECT_EQ(codes[n], 0xAB);  // nothing past the end
        EXPECT_EQ(spelled[n], '#');
      }
    }
  }
}

TEST(Alphabet, SpellingAnyCodeGivesTheTablesSymbol) {
  // Codes of every value, small ones in long runs with a large one here and
  // there, spelled at every length and start around the vector blocks.
  std::vector<std::uint8_t> codes;
  for (int i = 0; i < 600; ++i) codes.push_back(static_cast<std::uint8_t>(i % 97 == 50 ? 16 + i % 240 : (i * 7) % 16));
  for (int c = 0; c < 256; ++c) codes.push_back(static_cast<std::uint8_t>(c));
  for (const char* name : {"dna1", "dna2", "protein"}) {
    SCOPED_TRACE(name);
    const Alphabet a = alphabetNamed(name);
    for (std::size_t from = 0; from < 40; from += 3) {
      for (std::size_t n : {0u, 15u, 16u, 17u, 31u, 32u, 33u, 60u, 61u, 300u}) {
        for (std::size_t start : {from, codes.size() - 256 + from}) {
          if (start + n > codes.size()) continue;
          for (auto spell : {spellCodes, spellCodesWithoutWideTables}) {
            std::string spelled(n + 1, '#');
            spell(a, codes.data() + start, n, spelled.data());
            for (std::size_t i = 0; i < n; ++i)
              ASSERT_EQ(spelled[i], a.symbolOf(codes[start + i])) << start << " " << n << " " << i;
            EXPECT_EQ(spelled[n], '#');
          }
        }
      }
    }
  }
}

TEST(Alphabet, ComplementTables) {
  Alphabet dna2 = alphabetNamed("dna2");
  auto comp = [](const Alphabet& a, char c) {
    return a.symbolOf(a.complementOf(a.lookup[static_cast<unsigned char>(c)]));
  };
  EXPECT_EQ(comp(dna2, 'R'), 'Y');
  EXPECT_EQ(comp(dna2, 'D'), 'H');
  EXPECT_EQ(comp(dna2, 'N'), 'N');
  EXPECT_EQ(comp(dna2, '-'), '-');
  Alphabet alnum = alphabetNamed("other");
  EXPECT_EQ(comp(alnum, '0'), '-');
  EXPECT_EQ(comp(alnum, 'U'), 'A');
  EXPECT_EQ(comp(alnum, 'A'), 'T');
  EXPECT_EQ(comp(alnum, 'B'), 'V');
  // The NUL byte's code has no table entry and is left as it is.
  EXPECT_EQ(dna2.complementOf(dna2.lookup[0]), dna2.size);
  EXPECT_EQ(dna2.symbolOf(dna2.size), '\0');
}

TEST(Alphabet, DegeneracyCountsBitsButGapCountsOne) {
  Alphabet dna2 = alphabetNamed("dna2");
  for (int k = 1; k < 16; ++k) EXPECT_EQ(dna2.degeneracy[k], __builtin_popcount(k)) << k;
  EXPECT_EQ(dna2.degeneracy[0], 1);
}

TEST(Alphabet, UnknownNamesAreToldOnlyWhenAsked) {
  const struct {
    const char* description;
    const char* name;
    UnknownAlphabet onUnknown;
    bool known;
    const char* message;
  } cases[] = {
      {"known name, any case", "Dna2", UnknownAlphabet::warn, true, ""},
      {"short name", "RNA", UnknownAlphabet::warn, true, ""},
      {"unknown, warned", "nucleotide", UnknownAlphabet::warn, false,
       "setUpAlphabet warning: Unknown alphabet 'nucleotide', using the alphanumeric one; known "
       "alphabets: ascii, binary, dna1, dna2 (or dna), protein, rna1, rna2 (or rna).\n"},
      {"unknown, silent", "nucleotide", UnknownAlphabet::silent, false, ""},
      {"empty name, warned", "", UnknownAlphabet::warn, false,
       "setUpAlphabet warning: Unknown alphabet '', using the alphanumeric one; known "
       "alphabets: ascii, binary, dna1, dna2 (or dna), protein, rna1, rna2 (or rna).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(isKnownAlphabet(c.name), c.known);
    testing::internal::CaptureStderr();
    Alphabet a = alphabetNamed(c.name, c.onUnknown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(a.size, c.known ? a.size : 38);
  }
}

TEST(Alphabet, ResetReplacesTheWholeAlphabet) {
  Alphabet a = alphabetNamed("dna2");
  resetAlphabet(a, "protein");
  EXPECT_EQ(a.size, 22);
  EXPECT_FALSE(a.hasComplement());
  EXPECT_TRUE(a.degeneracy.empty());
  EXPECT_TRUE(a.isProtein);
  EXPECT_FALSE(a.isNucleic);
}

}  // namespace
