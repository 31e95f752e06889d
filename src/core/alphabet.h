// Alphabets: the mapping between sequence characters and one-byte codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Alphabet {
  std::uint8_t size = 0;              // valid codes are 0 .. size-1
  bool isBinary = false;
  bool isNucleic = false;
  bool isProtein = false;
  bool isBitCoded = false;            // codes are unions of basic-symbol bits
  std::string symbols;                // symbols[k] is written for code k; symbols[size] is '\0'
  std::vector<std::uint8_t> complement;  // empty: the alphabet has no complement
  std::vector<std::uint8_t> degeneracy;  // empty: none
  std::array<std::uint8_t, 256> lookup{};  // code stored for each byte value; lookup[0] == size
  std::array<char, 256> spelling{};        // symbols[k] for every code k < size, '\0' beyond
  // Every byte's code is the byte minus 1 and every code's symbol the code
  // plus 1 (mod 256), as in "ascii": hot loops convert by arithmetic, which
  // the compiler turns into vector code, instead of a table look-up per byte.
  bool codesAreBytesMinusOne = false;

  /// Character written for a code. The NUL byte's code (size) yields '\0';
  /// no code ever indexes outside the symbols.
  char symbolOf(std::uint8_t code) const { return spelling[code]; }
  bool hasComplement() const { return !complement.empty(); }
  /// Complement of a code; codes without a table entry (the NUL byte's) stay as they are.
  std::uint8_t complementOf(std::uint8_t code) const {
    return code < complement.size() ? complement[code] : code;
  }
};

/// Codes of n bytes through the alphabet's lookup; `to` does not overlap `from`.
void encodeBytes(const Alphabet& alphabet, const char* from, std::size_t n, std::uint8_t* to);
/// Symbols of n codes; `to` does not overlap `codes`.
void spellCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, char* to);
/// spellCodes() as it runs where the processor has no 64-byte byte permutes
/// (the tests hold both ways to the same results).
void spellCodesWithoutWideTables(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, char* to);

/// What happens when a name is none of the known alphabets: the alphanumeric
/// alphabet either way; `warn` also says so on standard error, naming the
/// known ones (for a name the user gave, once per run).
enum class UnknownAlphabet { silent, warn };

/// Fills the alphabet for a name compared without regard to case ("ascii",
/// "binary", "dna1", "dna2", "protein", "rna1", "rna2", and "dna" and "rna"
/// short for "dna2" and "rna2"); any other name, the empty one included,
/// gives the 38-symbol alphanumeric alphabet.
void setUpAlphabet(Alphabet& alphabet, std::string_view name,
                   UnknownAlphabet onUnknown = UnknownAlphabet::silent);

/// Drops what the alphabet holds and sets it up again for the name (option -A).
void resetAlphabet(Alphabet& alphabet, std::string_view name,
                   UnknownAlphabet onUnknown = UnknownAlphabet::silent);

/// A new alphabet set up for the name.
Alphabet alphabetNamed(std::string_view name, UnknownAlphabet onUnknown = UnknownAlphabet::silent);

/// True when the name (in any case) selects one of the named alphabets
/// rather than the alphanumeric fallback.
bool isKnownAlphabet(std::string_view name);

/// ASCII-only case-insensitive comparison, as format and alphabet names use.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
