#include "ops/feature_extract.h"

#include <algorithm>
#include <limits>

#include "core/diag.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"
#include "ops/reverse_complement.h"

namespace {

// Warns when a segment of the feature reaches past the source's last
// position: its piece holds only what lies inside.
void warnIfPastEnd(const Sequence& source, const Feature& feature) {
  bool past = false;
  for (const Segment& s : feature.segments) past = past || s.start >= source.length || s.end >= source.length;
  if (!past) return;
  std::uint64_t from = 0, to = 0;
  featureRange(feature, from, to);
  const char* key = keyName(feature);
  warn("extractFeatures", "Feature '%s' %llu-%llu runs past the end of %s (%lu letters).\n", key != nullptr ? key : "",
       static_cast<unsigned long long>(from), static_cast<unsigned long long>(to), source.name.value_or("").c_str(),
       static_cast<unsigned long>(source.length));
}

// A stretch [from, to) of source positions that the piece copies.
struct Stretch {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

void copyStretches(Sequence& piece, const Sequence& source, const Stretch* stretches, std::size_t count,
                   Sharing sharing) {
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < count; ++i) length += stretches[i].to - stretches[i].from;
  piece.length = static_cast<std::uint32_t>(length);
  if (source.hasCodes() && count == 1 && sharing == Sharing::slice) {
    // One stretch: the piece shares the source's codes until either changes.
    std::uint64_t to = std::min<std::uint64_t>(stretches[0].to, source.codes.size());
    piece.codes = source.codes.slice(std::min(stretches[0].from, to), to);
  } else if (source.hasCodes()) {
    piece.codes.reserve(length);
    for (std::size_t i = 0; i < count; ++i) {
      // The codes may be fewer than the length claims; never read past them.
      std::uint64_t to = std::min<std::uint64_t>(stretches[i].to, source.codes.size());
      std::uint64_t from = std::min(stretches[i].from, to);
      if (from < to)
        piece.codes.insert(piece.codes.end(), source.codes.begin() + from,
                           source.codes.begin() + to);
    }
  }
  piece.assignmentKind = source.assignmentKind;
  if (source.assignment) {
    std::string& assignment = piece.assignment.emplace();
    assignment.reserve(length);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t to = std::min<std::uint64_t>(stretches[i].to, source.assignment->size());
      std::uint64_t from = std::min(stretches[i].from, to);
      assignment.append(*source.assignment, from, to - from);
    }
  }
}

}  // namespace

void featureRange(const Feature& feature, std::uint64_t& from, std::uint64_t& to) {
  from = to = 0;
  if (feature.segments.empty()) return;
  if (feature.mixedStrands) {
    // From the 5' end of the first segment to the 3' end of the last, each
    // along its own strand.
    const Segment& head = feature.segments.front();
    const Segment& tail = feature.segments.back();
    from = static_cast<std::uint32_t>((head.strand != 0 ? head.end : head.start) + 1u);
    to = static_cast<std::uint32_t>((tail.strand != 0 ? tail.start : tail.end) + 1u);
    return;
  }
  // The range as the location lists it, whatever order its segments are in.
  // Counting from 1 wraps as 32-bit positions do, so a 0 in the location
  // (stored as 4294967295) is shown as 0, as the feature-table and
  // annotation writers show it.
  const std::uint64_t first = static_cast<std::uint32_t>(feature.segments.front().start + 1u);
  const std::uint64_t last = static_cast<std::uint32_t>(feature.segments.back().end + 1u);
  from = feature.strand == 1 ? last : first;
  to = feature.strand == 1 ? first : last;
}

namespace {

// Appends the source's positions [from, to) to the piece, reverse-complemented
// when asked (codes, and the assignment as reverseComplement turns it).
enum class Reading { forward, reverse };
void appendStretch(Sequence& piece, const Sequence& source, Stretch stretch, Reading reading, Sharing sharing) {
  if (stretch.from >= stretch.to) return;
  Sequence part;
  part.alphabet = source.alphabet;
  part.assignmentKind = source.assignmentKind;
  if (source.assignment) part.assignment.emplace();
  copyStretches(part, source, &stretch, 1, sharing);
  if (reading == Reading::reverse) reverseComplement(part);
  if (source.hasCodes()) {
    piece.codes.reserve(piece.codes.size() + part.codes.size());
    for (std::uint8_t code : part.codes) piece.codes.push_back(code);
  }
  if (part.assignment) {
    if (!piece.assignment) piece.assignment.emplace();
    *piece.assignment += *part.assignment;
  }
  piece.length += part.length;
}

// A feature whose segments lie on both strands (trans-splicing): the piece is
// its segments in the listed order, each read along its own strand, with the
// flanks upstream of the first segment and downstream of the last along
// theirs. The stretches between segments belong to no strand of the feature,
// so the piece holds none of them, as if joined. The copied feature lies
// forward, one segment after another.
void extractMixedStrands(Sequence& piece, const Sequence& source, const Feature& feature, std::uint32_t before,
                         std::uint32_t after, Sharing sharing) {
  const std::uint64_t length = source.length;
  const bool canComplement = source.alphabet != nullptr && source.alphabet->hasComplement();
  if (!canComplement)
    warn("reverseComplement", "Complement not defined sequence %s.\n", piece.name ? piece.name->c_str() : "");
  auto readingOf = [&](const Segment& segment) {
    return segment.strand != 0 && canComplement ? Reading::reverse : Reading::forward;
  };
  // The segments inside the source; a segment past its end keeps what lies inside.
  std::vector<Segment> inside;
  for (const Segment& segment : feature.segments) {
    if (segment.start > segment.end || segment.start >= length) continue;
    Segment kept = segment;
    kept.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(kept.end, length - 1));
    inside.push_back(kept);
  }

  Feature copy = feature;
  copy.locationText.reset();  // positions within the piece now
  copy.segments.clear();
  copy.mixedStrands = false;
  copy.strand = 0;
  piece.length = 0;
  if (source.assignment) piece.assignment.emplace();
  if (!inside.empty()) {
    const Segment& head = inside.front();
    if (readingOf(head) == Reading::reverse) {
      appendStretch(piece, source, {head.end + std::uint64_t{1}, std::min<std::uint64_t>(head.end + std::uint64_t{1} + before, length)},
                    Reading::reverse, sharing);
    } else {
      appendStretch(piece, source, {head.start > before ? head.start - before : 0, head.start}, Reading::forward, sharing);
    }
  }
  for (const Segment& segment : inside) {
    const Reading reading = readingOf(segment);
    const std::uint64_t at = piece.length;
    appendStretch(piece, source, {segment.start, segment.end + std::uint64_t{1}}, reading, sharing);
    Segment placed;
    placed.start = static_cast<std::uint32_t>(at);
    placed.end = static_cast<std::uint32_t>(at + segment.end - segment.start);
    placed.startPartial = reading == Reading::reverse ? segment.endPartial : segment.startPartial;
    placed.endPartial = reading == Reading::reverse ? segment.startPartial : segment.endPartial;
    copy.segments.push_back(placed);
  }
  if (!inside.empty()) {
    const Segment& tail = inside.back();
    if (readingOf(tail) == Reading::reverse) {
      appendStretch(piece, source, {tail.start > after ? tail.start - after : 0, tail.start}, Reading::reverse, sharing);
    } else {
      appendStretch(piece, source, {tail.end + std::uint64_t{1}, std::min<std::uint64_t>(tail.end + std::uint64_t{1} + after, length)},
                    Reading::forward, sharing);
    }
  }
  // Where each segment lies, on its own strand, the flanks in the first and
  // the last; BED writes them a line each.
  PieceOrigin& origin = piece.origin.emplace();
  origin.source = source.name.value_or("");
  origin.start = length;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const Segment& segment = inside[i];
    const bool reverse = readingOf(segment) == Reading::reverse;
    std::uint64_t from = segment.start, to = segment.end + std::uint64_t{1};
    if (i == 0) {
      if (reverse) to = std::min<std::uint64_t>(to + before, length);
      else from = from > before ? from - before : 0;
    }
    if (i + 1 == inside.size()) {
      if (reverse) from = from > after ? from - after : 0;
      else to = std::min<std::uint64_t>(to + after, length);
    }
    origin.blocks.push_back({from, to, reverse});
    origin.start = std::min(origin.start, from);
    origin.end = std::max(origin.end, to);
  }
  origin.start = std::min(origin.start, origin.end);
  piece.comment = feature.qualifiers;
  piece.features.emplace().items.push_back(std::move(copy));
}

// How a feature's piece is laid out in its source.
enum class Layout {
  span,          // from the first segment's start to the last one's end
  acrossOrigin,  // the same, running on from the source's end to its start
  parts,         // the segments one after another, in the listed order
};

// Segments in order along the source make a span. A single segment that ends
// before it starts runs across the origin. So does a join that steps back
// once, when every segment after the step lies before the first one and the
// way on through the origin (from the end of the segment before the step to
// the start of the one after it) is shorter than the way back: join(16..18,
// 1..2) of 20 positions. Any other order (a segment back before one already
// read, as in join(1..5,10..20,3..4), or the trans-spliced
// complement(join(97999..98793,69611..69724)) of a 154478-position record)
// is read part by part.
Layout layoutOf(const Feature& feature, std::uint64_t length) {
  const std::vector<Segment>& segments = feature.segments;
  if (segments.empty() || isAscending(feature)) return Layout::span;
  if (segments.size() == 1) return Layout::acrossOrigin;
  std::size_t steps = 0;
  bool shorterThroughOrigin = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].start > segments[i].end) return Layout::parts;
    if (i == 0 || (segments[i].start >= segments[i - 1].start && segments[i].end >= segments[i - 1].end))
      continue;
    const Segment& before = segments[i - 1];
    const Segment& after = segments[i];
    if (++steps > 1 || before.end >= length || after.end >= before.start) return Layout::parts;
    const std::uint64_t through = length - 1 - before.end + after.start;
    const std::uint64_t back = before.start - after.end - std::uint64_t{1};
    shorterThroughOrigin = through < back;
  }
  return shorterThroughOrigin && segments.back().end < segments.front().start ? Layout::acrossOrigin
                                                                             : Layout::parts;
}

// A feature read part by part: the left flank before its first segment, the
// segments in the listed order, the right flank after its last segment (in
// source coordinates; a complement-strand piece is then reverse-complemented,
// so that it reads the segments from the last to the first). Segments past
// the source's end keep what lies inside it. The copied feature lies end to
// end, as a join leaves it; the origin's blocks give where each stretch lies.
void extractParts(Sequence& piece, const Sequence& source, Feature copy, std::uint64_t left,
                  std::uint64_t right, Sharing sharing) {
  const std::uint64_t length = source.length;
  std::vector<Stretch> stretches;
  std::vector<Segment> placed;
  std::uint64_t total = 0;
  auto add = [&](std::uint64_t from, std::uint64_t to) {
    from = std::min(from, length);
    to = std::min(std::max(from, to), length);
    // The piece must fit a record: parts that would pass that are left out.
    if (to - from > kLongestRecord - total) to = from;
    stretches.push_back({from, to});
    total += to - from;
    return to - from;
  };
  const Segment& head = copy.segments.front();
  const Segment& tail = copy.segments.back();
  const std::uint64_t headStart = head.start;
  const std::uint64_t tailEnd = tail.end + std::uint64_t{1};
  add(headStart > left ? headStart - left : 0, headStart);
  for (const Segment& segment : copy.segments) {
    const std::uint64_t at = total;
    const std::uint64_t size = add(segment.start, segment.end + std::uint64_t{1});
    if (size == 0) continue;
    Segment moved = segment;  // keeps its strand and partial marks
    moved.start = static_cast<std::uint32_t>(at);
    moved.end = static_cast<std::uint32_t>(at + size - 1);
    placed.push_back(moved);
  }
  add(tailEnd, tailEnd + right);
  copyStretches(piece, source, stretches.data(), stretches.size(), sharing);

  // One block per segment, the flanks in the first and the last.
  PieceOrigin& origin = piece.origin.emplace();
  origin.source = source.name.value_or("");
  std::uint64_t low = length, high = 0;
  for (std::size_t i = 1; i + 1 < stretches.size(); ++i) {
    Stretch block = stretches[i];
    if (i == 1) block.from = stretches.front().from;
    if (i + 2 == stretches.size()) block.to = stretches.back().to;
    if (block.from >= block.to) continue;
    origin.blocks.push_back({block.from, block.to});
    low = std::min(low, block.from);
    high = std::max(high, block.to);
  }
  origin.start = std::min(low, high);
  origin.end = high;

  const bool complement = copy.strand == 1;
  copy.segments = std::move(placed);
  piece.comment = copy.qualifiers;
  piece.features.emplace().items.push_back(std::move(copy));
  if (complement) reverseComplement(piece);
}

}  // namespace

void extractFeature(Sequence& piece, const Sequence& source, const Feature& feature,
                    std::uint32_t before, std::uint32_t after, Sharing sharing) {
  piece = Sequence{};
  Feature copy = feature;

  copy.locationText.reset();  // positions within the piece now
  std::uint64_t from = 0, to = 0;
  featureRange(feature, from, to);
  std::string name;
  if (source.name) name = *source.name + "_";
  if (const char* key = keyName(feature)) name += std::string(key) + "_";
  name += std::to_string(from) + "-" + std::to_string(to);
  piece.name = std::move(name);
  piece.alphabet = source.alphabet;
  if (feature.mixedStrands) {
    piece.assignmentKind = source.assignmentKind;
    extractMixedStrands(piece, source, feature, before, after, sharing);
    return;
  }

  // Flanks along the feature's strand, turned into source coordinates.
  const std::uint64_t left = copy.strand == 1 ? after : before;
  const std::uint64_t right = copy.strand == 1 ? before : after;
  const std::uint64_t length = source.length;
  const Layout layout = layoutOf(copy, length);
  if (layout == Layout::parts) {
    extractParts(piece, source, std::move(copy), left, right, sharing);
    return;
  }
  const bool hasSegments = !copy.segments.empty();
  const std::uint64_t first = hasSegments ? copy.segments.front().start : 0;
  const std::uint64_t last = hasSegments ? copy.segments.back().end : 0;
  const bool acrossOrigin = layout == Layout::acrossOrigin;

  const std::uint64_t start = std::min(first > left ? first - left : 0, length);
  std::uint64_t end = std::min(last + 1 + right, length);
  Stretch stretches[2];
  std::size_t count = 1;
  if (!hasSegments) {
    stretches[0] = {0, 0};  // nothing to span
  } else if (acrossOrigin) {
    // The end of the source, then its start; the piece's length must fit a record.
    const std::uint64_t room = std::numeric_limits<std::uint32_t>::max() - (length - start);
    end = std::min(end, room);
    stretches[0] = {start, length};
    stretches[1] = {0, end};
    count = 2;
  } else {
    stretches[0] = {start, std::max(start, end)};
  }
  copyStretches(piece, source, stretches, count, sharing);

  // Re-base the copied segments to the piece; whatever lies outside it is cut
  // off, and a segment with nothing left inside is dropped. Across the origin
  // the positions before the piece's start follow the end of the source.
  const std::uint64_t pieceLength = piece.length;
  std::vector<Segment> rebased;
  rebased.reserve(copy.segments.size());
  for (const Segment& segment : copy.segments) {
    std::uint64_t a = segment.start, b = segment.end;
    if (acrossOrigin) {
      if (a >= length && b >= length) continue;
      a = std::min(a, length - 1);
      b = std::min(b, length - 1);
      if (a < start) a += length;
      if (b < start) b += length;
    }
    a = std::max(a, start);
    if (a > b || b < start) continue;
    a -= start;
    b = std::min(b - start, pieceLength - 1);
    if (pieceLength == 0 || a > b) continue;
    Segment moved = segment;  // keeps its strand and partial marks
    moved.start = static_cast<std::uint32_t>(a);
    moved.end = static_cast<std::uint32_t>(b);
    rebased.push_back(moved);
  }
  copy.segments = std::move(rebased);

  piece.comment = feature.qualifiers;
  piece.features.emplace().items.push_back(std::move(copy));
  // Across the origin the span runs on past the source's end.
  piece.origin = PieceOrigin{source.name.value_or(""), start, start + piece.length, false, {}};
  if (feature.strand == 1) reverseComplement(piece);
}

void extractFeatureWarned(Sequence& piece, const Sequence& source, const Feature& feature,
                          std::uint32_t before, std::uint32_t after, Sharing sharing) {
  warnIfPastEnd(source, feature);
  extractFeature(piece, source, feature, before, after, sharing);
}

void extractFeatures(SequenceSet& result, const SequenceSet& input, std::uint32_t before,
                     std::uint32_t after) {
  for (const Sequence& source : input.sequences) {
    if (!source.features) continue;
    for (const Feature& feature : source.features->items) {
      warnIfPastEnd(source, feature);
      result.sequences.emplace_back();
      extractFeature(result.sequences.back(), source, feature, before, after);
    }
  }
}
