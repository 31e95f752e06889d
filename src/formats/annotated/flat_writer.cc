/*
 * Holds the steps for writing flat-file records that do not depend on one format: looking for a
 * source feature, laying out qualifier text, counting bases and grouping letters. The functions
 * keep no state between calls; the qualifier writer sends its lines to a CharWriter, while the
 * letter grouping fills a buffer that the caller provides.
 */
#include "formats/annotated/flat_writer.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "core/wrap.h"
#include "formats/annotated/features.h"

bool hasSourceFeature(const Sequence& record) {
  if (!record.features) return false;
  for (const Feature& feature : record.features->items) {
    const char* name = keyName(feature);
    // The null test must come first, as strcmp needs a real string. The match is exact, case
    // included.
    if (name != nullptr && std::strcmp(name, "source") == 0) return true;
  }
  return false;
}

void writeQualifierLines(CharWriter& out, std::string_view text, std::string_view indent, FullLine full) {
  constexpr std::size_t kRoom = 80 - 21;
  for (;;) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      out.write(indent);
      out.put('\n');
    } else {
      writeWordWrapped(out, line, indent, kRoom);
      if (full == FullLine::endsAtOnce && line.size() == kRoom) {
        out.write(indent);
        out.put('\n');
      }
    }
    // Leaving only here means that text ending in a newline still gets a last, empty line: "a\n"
    // writes the line for "a", then the indent alone.
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
}

BaseCounts countBases(const Sequence& record, std::uint32_t length) {
  BaseCounts counts;
  if (record.alphabet == nullptr) return counts;
  // Clamped so that the loop below cannot read past the codes.
  length = static_cast<std::uint32_t>(std::min<std::size_t>(length, record.codes.size()));
  // Count per code first, then once per symbol of the alphabet.
  unsigned long perCode[256] = {};
  for (std::uint32_t i = 0; i < length; ++i) ++perCode[record.codes[i]];
  for (int code = 0; code < 256; ++code) {
    if (perCode[code] == 0) continue;
    switch (asciiUpper(record.alphabet->symbolOf(static_cast<std::uint8_t>(code)))) {
      case 'A': counts.a += perCode[code]; break;
      case 'C': counts.c += perCode[code]; break;
      case 'G': counts.g += perCode[code]; break;
      case 'T': counts.t += perCode[code]; break;
      default: break;
    }
  }
  return counts;
}

char* putLowerCaseGroups(char* to, const Alphabet& alphabet, const std::uint8_t* codes, std::uint32_t n) {
  for (std::uint32_t p = 0; p < n; ++p) {
    // Eleven codes get a blank before positions 0 and 10, 13 bytes in all. No terminating NUL is
    // added, and the caller's buffer must have the room.
    if (p % 10 == 0) *to++ = ' ';
    *to++ = asciiLower(alphabet.symbolOf(codes[p]));
  }
  return to;
}
