#include "ops/join.h"

#include <algorithm>

#include <cstdint>

namespace {

// Builds the joined copy of `text` (codes or assignment) in one pass: the
// stretch [0, end of segment 0], then segment i for 0 < i < n - 1, then the
// last segment with everything after it.
template <class Buffer>
Buffer joined(const Buffer& text, const std::vector<Segment>& segments, std::uint64_t length) {
  Buffer out;
  out.reserve(length);
  const std::size_t n = segments.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t from = i == 0 ? 0 : segments[i].start;
    std::size_t to = i + 1 == n ? text.size() : segments[i].end + std::size_t{1};
    if (to > text.size()) to = text.size();
    if (from < to) out.insert(out.end(), text.begin() + from, text.begin() + to);
  }
  return out;
}

}  // namespace

void joinSegments(Sequence& piece) {
  if (!piece.features || piece.features->items.size() != 1) return;
  // A feature of mixed strands was cut with its segments end to end already.
  if (piece.features->items.front().mixedStrands) return;
  std::vector<Segment>& segments = piece.features->items.front().segments;
  const std::size_t n = segments.size();
  // A joined piece of one segment is one block, so that every piece of -j
  // writes the same BED columns.
  if (n == 1 && piece.origin) piece.origin->blocks = {{piece.origin->start, piece.origin->end}};
  if (n < 2) return;
  for (const Segment& segment : segments)
    if (segment.start > segment.end || segment.end >= piece.length) return;

  // Length after the join: the left flank with segment 0, every later segment,
  // and what follows the last one.
  std::uint64_t length = segments[0].end + std::uint64_t{1};
  for (std::size_t i = 1; i + 1 < n; ++i)
    length += segments[i].end - segments[i].start + std::uint64_t{1};
  length += piece.length - std::uint64_t{segments[n - 1].start};
  if (length > UINT32_MAX) return;

  if (piece.origin && piece.origin->blocks.empty()) {
    // One block per segment as it lies in the source, the flanks in the
    // first and last; ascending whichever strand the piece reads. (A piece
    // cut part by part has its blocks already.)
    PieceOrigin& o = *piece.origin;
    o.blocks.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t a = i == 0 ? 0 : segments[i].start;
      const std::uint64_t b = i + 1 == n ? piece.length - std::uint64_t{1} : segments[i].end;
      if (o.reverse)
        o.blocks.push_back({o.end - 1 - b, o.end - a});
      else
        o.blocks.push_back({o.start + a, o.start + b + 1});
    }
    if (o.reverse) std::reverse(o.blocks.begin(), o.blocks.end());
  }
  if (piece.hasCodes()) piece.codes = joined(piece.codes, segments, length);
  if (piece.assignment) *piece.assignment = joined(*piece.assignment, segments, length);
  piece.length = static_cast<std::uint32_t>(length);

  std::uint32_t next = segments[0].end + 1;
  for (std::size_t i = 1; i < n; ++i) {
    std::uint32_t span = segments[i].end - segments[i].start;
    segments[i].start = next;
    segments[i].end = next + span;
    next += span + 1;
  }
}

void joinSegments(SequenceSet& set) {
  for (Sequence& piece : set.sequences) joinSegments(piece);
}
