#include "ops/translation.h"

#include <algorithm>

#include <array>
#include <string>
#include <string_view>

#include "core/diag.h"
#include "core/text.h"
#include "formats/annotated/features.h"
#include "ops/feature_extract.h"

namespace {

constexpr std::string_view kTranslationStart = "/translation=\"";

// The code of every byte: its place among the alphabet's symbols, else the
// place of its upper-case form, else of its lower-case form; -1 for none.
// The NUL byte is never a symbol.
std::array<int, 256> codeTable(const Alphabet& alphabet) {
  std::array<int, 256> place;
  place.fill(-1);
  for (std::size_t k = alphabet.symbols.size(); k-- > 0;) {
    unsigned char c = static_cast<unsigned char>(alphabet.symbols[k]);
    if (c != 0) place[c] = static_cast<int>(k);
  }
  std::array<int, 256> table;
  for (int c = 0; c < 256; ++c) {
    int code = place[c];
    if (code < 0 && c != 0) code = place[static_cast<unsigned char>(asciiUpper(static_cast<char>(c)))];
    if (code < 0 && c != 0) code = place[static_cast<unsigned char>(asciiLower(static_cast<char>(c)))];
    table[c] = code;
  }
  return table;
}

}  // namespace

std::optional<std::string> storedTranslation(const Feature& feature) {
  if (!feature.qualifiers) return std::nullopt;
  const std::string& qualifiers = *feature.qualifiers;
  std::size_t at = qualifiers.find(kTranslationStart);
  if (at == std::string::npos) return std::nullopt;
  std::size_t begin = at + kTranslationStart.size();
  std::size_t end = qualifiers.find('"', begin);
  if (end == std::string::npos) end = qualifiers.size();
  std::string letters;
  letters.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char c = qualifiers[i];
    if (c != '\t' && c != '\n' && c != '\r') letters.push_back(c);
  }
  return letters;
}

void extractTranslation(Sequence& piece, const Alphabet& alphabet, const Feature& feature) {
  piece = Sequence{};
  std::uint64_t from = 0, to = 0;
  featureRange(feature, from, to);
  std::string name;
  if (const char* key = keyName(feature)) name = std::string(key) + "_";
  name += std::to_string(from) + "-" + std::to_string(to);
  piece.name = std::move(name);
  piece.alphabet = &alphabet;
  if (!feature.qualifiers) return;

  if (std::optional<std::string> letters = storedTranslation(feature)) {
    const std::array<int, 256> table = codeTable(alphabet);
    piece.codes.reserve(letters->size());
    for (char letter : *letters) {
      unsigned char c = static_cast<unsigned char>(letter);
      int code = table[c];
      if (code < 0) {
        warn("extractTranslation", "Unknown letter '%c' replaced with '%c' in sequence %s.\n", c,
             alphabet.symbolOf(0), piece.name->c_str());
        code = 0;
      }
      piece.codes.push_back(static_cast<std::uint8_t>(code));
    }
    piece.length = static_cast<std::uint32_t>(piece.codes.size());
  }
  piece.comment = feature.qualifiers;
}

void extractTranslations(SequenceSet& result, const Alphabet& alphabet, const SequenceSet& input) {
  for (const Sequence& source : input.sequences) {
    if (!source.features) continue;
    for (const Feature& feature : source.features->items) {
      result.sequences.emplace_back();
      extractTranslation(result.sequences.back(), alphabet, feature);
      if (!feature.segments.empty()) {
        // Where the coding sequence lies: its span and strand in the source.
        std::uint64_t low = feature.segments.front().start, high = feature.segments.front().end;
        for (const Segment& s : feature.segments) {
          low = std::min<std::uint64_t>(low, s.start);
          high = std::max<std::uint64_t>(high, s.end);
        }
        result.sequences.back().origin = PieceOrigin{source.name.value_or(""), low, high + 1, feature.strand == 1, {}};
      }
    }
  }
}
