#include "ops/pattern_search.h"

#include <array>
#include <string>

void forEachFlankedMatch(const char* text, std::uint32_t length, const Regex& regex,
                         std::uint32_t before, std::uint32_t after,
                         const std::function<void(std::uint32_t, std::uint32_t)>& take) {
  if (before > length) return;
  std::size_t from = before;
  bool first = true;
  std::size_t start = 0, end = 0;
  while (from <= length && regex.find(text, from, length, !first, start, end)) {
    if (static_cast<std::uint64_t>(end) + after > length) return;
    take(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
    // An empty match would be found again by a search starting at its end:
    // the next search moves on by one position, so each is taken once.
    from = start == end ? end + 1 : end;
    first = false;
  }
}

Sequence cutPiece(const Sequence& source, std::uint32_t from, std::uint32_t to) {
  Sequence piece;
  std::string range = std::to_string(static_cast<std::uint64_t>(from) + 1) + "-" + std::to_string(to);
  piece.name = source.name ? *source.name + "_" + range : range;
  piece.alphabet = source.alphabet;
  piece.length = to - from;
  if (source.hasCodes()) piece.codes.assign(source.codes.begin() + from, source.codes.begin() + to);
  if (source.assignment) piece.assignment = source.assignment->substr(from, to - from);
  return piece;
}

void extractMatches(SequenceSet& result, const SequenceSet& input, const Regex& regex,
                    std::uint32_t before, std::uint32_t after) {
  // One buffer for the spelled-out text of every sequence, NUL-terminated.
  ByteVector buffer;
  const Alphabet* spelled = nullptr;
  std::array<char, 256> spelling{};
  for (const Sequence& source : input.sequences) {
    if (!source.hasCodes()) continue;
    if (source.alphabet != spelled) {
      spelled = source.alphabet;
      for (int k = 0; k < 256; ++k) spelling[k] = spelled->symbolOf(static_cast<std::uint8_t>(k));
    }
    buffer.resizeUninitialized(std::size_t{source.length} + 1);
    char* text = reinterpret_cast<char*>(buffer.data());
    const std::uint8_t* codes = source.codes.data();
    for (std::uint32_t i = 0; i < source.length; ++i) text[i] = spelling[codes[i]];
    text[source.length] = '\0';
    forEachFlankedMatch(text, source.length, regex, before, after,
                        [&](std::uint32_t start, std::uint32_t end) {
                          result.sequences.push_back(cutPiece(source, start - before, end + after));
                        });
  }
}
