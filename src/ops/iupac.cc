#include "ops/iupac.h"

#include <cstring>

#include "core/text.h"

namespace {
constexpr char kLetters[] = "ACGTURYSWKMBDHVN";
}  // namespace

std::uint8_t iupacBases(char c) {
  switch (asciiUpper(c)) {
    case 'A': return 1;
    case 'C': return 2;
    case 'G': return 4;
    case 'T':
    case 'U': return 8;
    case 'R': return 1 | 4;
    case 'Y': return 2 | 8;
    case 'S': return 2 | 4;
    case 'W': return 1 | 8;
    case 'K': return 4 | 8;
    case 'M': return 1 | 2;
    case 'B': return 2 | 4 | 8;
    case 'D': return 1 | 4 | 8;
    case 'H': return 1 | 2 | 8;
    case 'V': return 1 | 2 | 4;
    case 'N': return 15;
    default: return 0;
  }
}

bool iupacCovers(char patternLetter, char sequenceLetter) {
  const std::uint8_t want = iupacBases(patternLetter), have = iupacBases(sequenceLetter);
  return want != 0 && have != 0 && (have & ~want) == 0;
}

std::string rewriteIupac(const std::string& pattern) {
  std::string out;
  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n;) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < n) {
      out.append(pattern, i, 2);
      i += 2;
    } else if (c == '[') {
      // A bracket expression is copied whole: "]" right after "[" or "[^"
      // is a member, and "[:", "[." and "[=" open items that end in ":]",
      // ".]" and "=]".
      std::size_t j = i + 1;
      if (j < n && pattern[j] == '^') ++j;
      if (j < n && pattern[j] == ']') ++j;
      while (j < n && pattern[j] != ']') {
        if (pattern[j] == '[' && j + 1 < n && std::strchr(":.=", pattern[j + 1]) != nullptr) {
          const char closer[] = {pattern[j + 1], ']', '\0'};
          std::size_t close = pattern.find(closer, j + 2);
          j = close == std::string::npos ? n : close + 2;
        } else {
          ++j;
        }
      }
      j = j < n ? j + 1 : n;
      out.append(pattern, i, j - i);
      i = j;
    } else if (iupacBases(c) != 0) {
      out += '[';
      for (const char* l = kLetters; *l != '\0'; ++l) {
        if (!iupacCovers(c, *l)) continue;
        out += *l;
        out += asciiLower(*l);
      }
      out += ']';
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}
