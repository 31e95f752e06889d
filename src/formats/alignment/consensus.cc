#include "formats/alignment/consensus.h"

#include <algorithm>
#include <string>

#include "core/wrap.h"

// The symbols stand in lines of `width`: the opening backslash directly
// before the first symbol, the closing one directly after the last, so a
// record of up to `width` symbols is the one line "\SYMBOLS\". A width of 0
// is taken as 1.
void writeConsensus(const Sequence& record, CharWriter& out, std::uint16_t width) {
  const unsigned w = std::max<unsigned>(width, 1);

  writeCutHeader(out, '>', record.name, std::nullopt, w);
  if (record.comment) {
    out.write("\n# ", 3);
    writeHashComment(out, *record.comment, w);
  }

  out.write("\n\\", 2);
  const std::uint32_t length = record.length;
  std::string line;
  line.reserve(w + 1);
  for (std::uint64_t s = 0; s < length; s += w) {
    line.clear();
    if (s != 0) line.push_back('\n');
    std::uint64_t end = std::min<std::uint64_t>(s + w, length);
    for (std::uint64_t p = s; p < end; ++p) line.push_back(symbolOrDot(record, p));
    out.write(line);
  }
  out.write("\\\n", 2);
}

void writeConsensus(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  for (const Sequence& record : set.sequences) writeConsensus(record, out, width);
}
