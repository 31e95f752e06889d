#include "formats/plain/bed.h"

#include <algorithm>

namespace {

// BED12 reads its blocks from the lowest start up (overlapping segments, as
// of a ribosomal slippage, repeat their shared positions).
// A block on the other strand cannot be part of a BED12 line either.
bool blocksAscend(const std::vector<PieceOrigin::Block>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].otherStrand || (i > 0 && blocks[i].start < blocks[i - 1].start)) return false;
  return true;
}

void writeLine(CharWriter& out, const std::string& source, std::uint64_t start, std::uint64_t end,
               const Sequence& piece, bool reverse) {
  out.write(source);
  out.put('\t');
  out.number(start);
  out.put('\t');
  out.number(end);
  out.put('\t');
  out.write(piece.name.value_or("."));
  out.write("\t0\t");
  out.put(reverse ? '-' : '+');
}

}  // namespace

void writeBed(const Sequence& piece, CharWriter& out) {
  PieceOrigin self;
  if (!piece.origin) {
    self.source = piece.name.value_or("");
    self.end = piece.length;
  }
  const PieceOrigin& o = piece.origin ? *piece.origin : self;
  if (!blocksAscend(o.blocks)) {
    // Blocks out of order (a feature read part by part): one BED6 line per
    // block, in the order the piece reads them.
    const auto line = [&](const PieceOrigin::Block& b) {
      writeLine(out, o.source, b.start, b.end, piece, o.reverse != b.otherStrand);
      out.put('\n');
    };
    if (o.reverse) {
      std::for_each(o.blocks.rbegin(), o.blocks.rend(), line);
    } else {
      std::for_each(o.blocks.begin(), o.blocks.end(), line);
    }
    return;
  }
  writeLine(out, o.source, o.start, o.end, piece, o.reverse);
  if (!o.blocks.empty()) {
    out.put('\t');
    out.number(o.start);
    out.put('\t');
    out.number(o.end);
    out.write("\t0\t");
    out.number(o.blocks.size());
    out.put('\t');
    for (const PieceOrigin::Block& b : o.blocks) {
      out.number(b.end - b.start);
      out.put(',');
    }
    out.put('\t');
    for (const PieceOrigin::Block& b : o.blocks) {
      out.number(b.start - o.start);
      out.put(',');
    }
  }
  out.put('\n');
}
