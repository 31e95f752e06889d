#include "formats/alignment/consensus.h"

#include <algorithm>
#include <string>

#include "formats/alignment/ssa.h"

// The symbols stand in lines of `width`: the opening backslash directly
// before the first symbol, the closing one directly after the last, so a
// record of up to `width` symbols is the one line "\SYMBOLS\". A width of 0
// is taken as 1.
void writeConsensus(const Sequence& record, CharWriter& out, std::uint16_t width) {
  const unsigned w = std::max<unsigned>(width, 1);

  out.put('>');
  if (record.name && w > 1) {
    unsigned written = 0;
    for (char c : *record.name) {
      if (written == w - 1) break;
      if (c == '\r') continue;
      out.put(c == '\t' || c == '\n' || c == ' ' ? '_' : c);
      ++written;
    }
  }

  if (record.comment) {
    out.write("\n# ", 3);
    writeHashComment(*record.comment, out, w);
  }

  out.write("\n\\", 2);
  const std::uint32_t length = record.length;
  const bool haveCodes = record.codes.size() >= length;
  const Alphabet* alphabet = record.alphabet;
  std::string line;
  line.reserve(w + 1);
  for (std::uint64_t s = 0; s < length; s += w) {
    line.clear();
    if (s != 0) line.push_back('\n');
    std::uint64_t end = std::min<std::uint64_t>(s + w, length);
    for (std::uint64_t p = s; p < end; ++p)
      line.push_back(haveCodes ? alphabet->symbolOf(record.codes[p]) : '.');
    out.write(line);
  }
  out.write("\\\n", 2);
}

void writeConsensus(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  for (const Sequence& record : set.sequences) writeConsensus(record, out, width);
}
