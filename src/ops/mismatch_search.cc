#include "ops/mismatch_search.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "core/text.h"
#include "ops/iupac.h"

bool isLetterPattern(const std::string& pattern) {
  if (pattern.empty()) return false;
  return std::all_of(pattern.begin(), pattern.end(),
                     [](char c) { return isAsciiLetter(static_cast<unsigned char>(c)); });
}

MismatchMatcher mismatchMatcherForCodes(const std::string& pattern, std::uint32_t mismatches, LetterRule rule,
                                        const Alphabet& alphabet) {
  MismatchMatcher m;
  m.length = static_cast<std::uint32_t>(pattern.size());
  m.mismatches = std::min(mismatches, m.length);
  m.accepts.resize(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    for (unsigned code = 0; code < 256; ++code) {
      const char c = alphabet.spelling[code];
      const bool ok = rule == LetterRule::iupac ? iupacCovers(pattern[i], c) || c == pattern[i] : c == pattern[i];
      if (ok) m.accepts[i].set(code);
    }
  }
  if (m.length <= 64) {
    m.masks.assign(256, 0);
    for (std::size_t i = 0; i < pattern.size(); ++i)
      for (unsigned code = 0; code < 256; ++code)
        if (m.accepts[i].test(code)) m.masks[code] |= std::uint64_t{1} << i;
  }
  return m;
}

namespace {

// Shift-and with substitutions: after reading a character, bit i of state[j]
// says the pattern's first i+1 letters end here with at most j mismatches.
// `state` holds k + 1 zero words; k is a compile-time constant for the small
// counts (findFixed), so the loop over the states unrolls and they stay in
// registers.
template <class Count>
[[gnu::always_inline]] inline bool shiftAnd(const MismatchMatcher& m, std::uint64_t* state, Count k,
                                            const std::uint8_t* data, std::size_t from, std::size_t size,
                                            std::size_t& start) {
  const std::uint64_t last = std::uint64_t{1} << (m.length - 1);
  const std::uint64_t* masks = m.masks.data();
  for (std::size_t p = from; p < size; ++p) {
    const std::uint64_t mask = masks[data[p]];
    for (unsigned j = k; j > 0; --j) state[j] = (((state[j] << 1) | 1) & mask) | ((state[j - 1] << 1) | 1);
    state[0] = ((state[0] << 1) | 1) & mask;
    if (state[k] & last) {
      start = p + 1 - m.length;
      return true;
    }
  }
  return false;
}

template <unsigned K>
bool findFixed(const MismatchMatcher& m, const std::uint8_t* data, std::size_t from, std::size_t size,
               std::size_t& start) {
  std::uint64_t state[K + 1] = {};
  return shiftAnd(m, state, std::integral_constant<unsigned, K>{}, data, from, size, start);
}

bool findWords(const MismatchMatcher& m, const std::uint8_t* data, std::size_t from, std::size_t size,
               std::size_t& start) {
  std::vector<std::uint64_t> state(m.mismatches + 1, 0);
  return shiftAnd(m, state.data(), m.mismatches, data, from, size, start);
}

// Patterns longer than a word: count the disagreements of each window.
bool findLong(const MismatchMatcher& m, const std::uint8_t* data, std::size_t from, std::size_t size,
              std::size_t& start) {
  for (std::size_t s = from; s + m.length <= size; ++s) {
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < m.length && wrong <= m.mismatches; ++i)
      if (!m.accepts[i].test(data[s + i])) ++wrong;
    if (wrong <= m.mismatches) {
      start = s;
      return true;
    }
  }
  return false;
}

}  // namespace

bool findWithMismatches(const MismatchMatcher& m, const std::uint8_t* data, std::size_t from, std::size_t size,
                        std::size_t& start, std::size_t& end) {
  if (m.length == 0 || from > size || size - from < m.length) return false;
  bool found = false;
  if (m.length > 64) {
    found = findLong(m, data, from, size, start);
  } else {
    switch (m.mismatches) {
      case 0: found = findFixed<0>(m, data, from, size, start); break;
      case 1: found = findFixed<1>(m, data, from, size, start); break;
      case 2: found = findFixed<2>(m, data, from, size, start); break;
      case 3: found = findFixed<3>(m, data, from, size, start); break;
      default: found = findWords(m, data, from, size, start); break;
    }
  }
  if (found) end = start + m.length;
  return found;
}
