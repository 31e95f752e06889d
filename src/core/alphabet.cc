#include "core/alphabet.h"

#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/byte_table.h"
#include "core/diag.h"
#include "core/text.h"

namespace {

struct Row {
  std::string_view name;
  std::string_view symbols;
  bool isBinary, isNucleic, isProtein, isBitCoded;
  std::vector<std::uint8_t> complement;
  std::vector<std::uint8_t> degeneracy;
};

const std::vector<std::uint8_t> kNucleic16Complement = {0, 8, 4, 12, 2, 10, 6, 14,
                                                        1, 9, 5, 13, 3, 11, 7, 15};
const std::vector<std::uint8_t> kNucleic16Degeneracy = {1, 1, 1, 2, 1, 2, 2, 3,
                                                        1, 2, 2, 3, 2, 3, 3, 4};

std::string asciiSymbols() {
  std::string s;
  for (int c = 1; c <= 255; ++c) s.push_back(static_cast<char>(c));
  return s;
}

// Short names users reach for first; they stand for the alphabets with
// ambiguity codes, which read every IUPAC letter.
struct Alias {
  std::string_view name;
  std::string_view stands;
};
constexpr Alias kAliases[] = {{"dna", "dna2"}, {"rna", "rna2"}};

std::string_view resolveAlias(std::string_view name) {
  for (const Alias& alias : kAliases)
    if (equalsIgnoreCase(alias.name, name)) return alias.stands;
  return name;
}

// The row of a known name, or null.
const Row* knownRow(std::string_view name) {
  static const std::string ascii = asciiSymbols();
  static const Row rows[] = {
      {"ascii", ascii, false, false, false, false, {}, {}},
      {"binary", "-01*", true, false, false, true, {0, 2, 1, 3}, {}},
      {"dna1", "GATC", false, true, false, false, {3, 2, 1, 0}, {}},
      {"dna2", "-GARTKWDCSMVYBHN", false, true, false, true, kNucleic16Complement,
       kNucleic16Degeneracy},
      {"protein", "-ARNDCQEGHILKMFPSTWYVX", false, false, true, false, {}, {}},
      {"rna1", "GAUC", false, true, false, false, {3, 2, 1, 0}, {}},
      {"rna2", "-GARUKWDCSMVYBHN", false, true, false, true, kNucleic16Complement,
       kNucleic16Degeneracy},
  };
  name = resolveAlias(name);
  for (const Row& row : rows)
    if (equalsIgnoreCase(row.name, name)) return &row;
  return nullptr;
}

// Every name that is not known.
const Row& alphanumericRow() {
  static const Row alphanumeric = {
      "", "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*", true, true, true, false,
      {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 32, 17, 18, 15, 16, 13, 14,
       19, 20, 23, 22, 21, 24, 25, 26, 27, 35, 29, 11, 11, 12, 33, 34, 28, 36, 37},
      {}};
  return alphanumeric;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i]))
      return false;
  return true;
}

bool isKnownAlphabet(std::string_view name) { return knownRow(name) != nullptr; }

void setUpAlphabet(Alphabet& alphabet, std::string_view name, UnknownAlphabet onUnknown) {
  const Row* known = knownRow(name);
  if (known == nullptr && onUnknown == UnknownAlphabet::warn)
    warn("setUpAlphabet",
         "Unknown alphabet '%s', using the alphanumeric one; known alphabets: ascii, binary, "
         "dna1, dna2 (or dna), protein, rna1, rna2 (or rna).\n",
         std::string(name).c_str());
  const Row& row = known != nullptr ? *known : alphanumericRow();
  alphabet.size = static_cast<std::uint8_t>(row.symbols.size());
  alphabet.isBinary = row.isBinary;
  alphabet.isNucleic = row.isNucleic;
  alphabet.isProtein = row.isProtein;
  alphabet.isBitCoded = row.isBitCoded;
  alphabet.symbols = std::string(row.symbols);
  alphabet.complement = row.complement;
  alphabet.degeneracy = row.degeneracy;

  alphabet.spelling.fill('\0');
  for (std::size_t k = 0; k < alphabet.symbols.size(); ++k) alphabet.spelling[k] = alphabet.symbols[k];

  // First occurrence of each character; the NUL byte stands at the terminator.
  std::array<int, 256> position;
  position.fill(-1);
  for (std::size_t k = alphabet.symbols.size(); k-- > 0;)
    position[static_cast<unsigned char>(alphabet.symbols[k])] = static_cast<int>(k);
  position[0] = alphabet.size;
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    int code = position[c];
    if (code < 0) code = position[static_cast<unsigned char>(asciiUpper(byte))];
    if (code < 0) code = position[static_cast<unsigned char>(asciiLower(byte))];
    alphabet.lookup[c] = static_cast<std::uint8_t>(code < 0 ? 0 : code);
  }
  bool shifted = true;
  for (int c = 0; c < 256; ++c)
    shifted = shifted && alphabet.lookup[c] == static_cast<std::uint8_t>(c - 1) &&
              alphabet.spelling[c] == static_cast<char>(c + 1);
  alphabet.codesAreBytesMinusOne = shifted;
}

namespace {
// Adds `delta` to every byte, 16 at a time through the compiler's vector
// types (plain loops are not vectorized at -O2; 16 bytes is the width of the
// baseline SSE2 registers, wider blocks are emulated through the stack), then
// the rest as one last block.
void addToBytes(const void* from, std::size_t n, void* to, std::uint8_t delta) {
  typedef std::uint8_t Block __attribute__((vector_size(16)));
  const auto* src = static_cast<const std::uint8_t*>(from);
  auto* dst = static_cast<std::uint8_t*>(to);
  std::size_t i = 0;
  for (; i + sizeof(Block) <= n; i += sizeof(Block)) {
    Block block;
    std::memcpy(&block, src + i, sizeof block);
    block += delta;
    std::memcpy(dst + i, &block, sizeof block);
  }
  if (i < n && n >= sizeof(Block)) {
    // The rest as one last block that ends with the input: the bytes it
    // does again come out the same, as source and target do not overlap.
    Block block;
    std::memcpy(&block, src + n - sizeof(Block), sizeof block);
    block += delta;
    std::memcpy(dst + n - sizeof(Block), &block, sizeof block);
    return;
  }
  for (; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + delta);
}
}  // namespace

void encodeBytes(const Alphabet& alphabet, const char* from, std::size_t n, std::uint8_t* to) {
  if (alphabet.codesAreBytesMinusOne) {
    addToBytes(from, n, to, 0xFF);
    return;
  }
  mapBytes(alphabet.lookup.data(), reinterpret_cast<const std::uint8_t*>(from), n, to);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Sixteen codes below 16 at a time through the first 16 symbols, one byte
// shuffle each (a table look-up per byte costs about a cycle each); a block
// that holds a larger code goes through the whole table. The rest as one
// last block that ends with the codes, as in addToBytes().
__attribute__((target("ssse3"))) void spellSmallCodes(const Alphabet& alphabet, const std::uint8_t* codes,
                                                      std::size_t n, char* to) {
  const __m128i symbols = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphabet.spelling.data()));
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
  auto block = [&](std::size_t at) __attribute__((target("ssse3"))) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + at));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF) {
      for (std::size_t k = at; k < at + 16; ++k) to[k] = alphabet.spelling[codes[k]];
      return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_shuffle_epi8(symbols, v));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) block(i);
  if (i < n) block(n - 16);
}

bool hasByteShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

}  // namespace
#endif

void spellCodesWithoutWideTables(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, char* to) {
  if (alphabet.codesAreBytesMinusOne) {
    addToBytes(codes, n, to, 1);
    return;
  }
  // 16 codes of a small alphabet at a time with one shuffle; else a
  // look-up per code.
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 16 && alphabet.size <= 16 && hasByteShuffle()) {
    spellSmallCodes(alphabet, codes, n, to);
    return;
  }
#endif
  mapBytesNarrow(reinterpret_cast<const std::uint8_t*>(alphabet.spelling.data()), codes, n,
                 reinterpret_cast<std::uint8_t*>(to));
}

void spellCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, char* to) {
  // The 64-byte permutes where the processor has them.
  if (!alphabet.codesAreBytesMinusOne && wideTablesRun()) {
    mapBytes(reinterpret_cast<const std::uint8_t*>(alphabet.spelling.data()), codes, n,
             reinterpret_cast<std::uint8_t*>(to));
    return;
  }
  spellCodesWithoutWideTables(alphabet, codes, n, to);
}

void resetAlphabet(Alphabet& alphabet, std::string_view name, UnknownAlphabet onUnknown) {
  alphabet = Alphabet{};
  setUpAlphabet(alphabet, name, onUnknown);
}

Alphabet alphabetNamed(std::string_view name, UnknownAlphabet onUnknown) {
  Alphabet alphabet;
  setUpAlphabet(alphabet, name, onUnknown);
  return alphabet;
}
