#include "ops/reverse_complement.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/byte_table.h"
#include "core/diag.h"

namespace {
char mirror(char c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '<': return '>';
    case '>': return '<';
    default: return c;
  }
}
std::array<std::uint8_t, 256> complementTable(const Alphabet& alphabet) {
  std::array<std::uint8_t, 256> table;
  for (int k = 0; k < 256; ++k) table[k] = alphabet.complementOf(static_cast<std::uint8_t>(k));
  return table;
}

}  // namespace

void reverseComplementCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, std::uint8_t* to) {
  const std::array<std::uint8_t, 256> table = complementTable(alphabet);
  mapBytesReversed(table.data(), codes, n, to);
}

namespace {

// The codes of `record` turned round, in parts of `partLength` positions run
// by `runParts` (all as one part without it).
void turnCodes(Sequence& record, const Alphabet& alphabet, const RunParts* runParts, std::size_t partLength) {
  const std::size_t n = record.codes.size();
  // One part is run as itself, not through a std::function: the compiler
  // then vectorises the loop of a part.
  auto inParts = [&](std::size_t positions, const auto& part) {
    if (runParts == nullptr || positions <= partLength) {
      part(0, positions);
      return;
    }
    (*runParts)((positions + partLength - 1) / partLength, [&](std::size_t k) {
      part(k * partLength, std::min(positions, (k + 1) * partLength));
    });
  };
  if (record.codes.shared()) {
    // The codes are still those of the sequence this record was cut from:
    // one pass into new storage instead of a copy and then a second pass.
    Codes reversed;
    reversed.resizeUninitialized(n);
    const std::uint8_t* from = record.codes.data();
    std::uint8_t* to = reversed.data();
    inParts(n, [&](std::size_t begin, std::size_t end) {
      reverseComplementCodes(alphabet, from + (n - end), end - begin, to + begin);
    });
    record.codes = std::move(reversed);
    return;
  }
  // In place: position i and its mirror n - 1 - i change places, for every
  // i of the first half (and the middle one, which stays). A block of the
  // first half and its mirror block are turned into buffers of their own,
  // then written back crosswise: two plain loops the compiler keeps in
  // registers, where swapping byte by byte made every load wait on the
  // store before it (the same array at both ends).
  const std::array<std::uint8_t, 256> table = complementTable(alphabet);
  std::uint8_t* codes = record.codes.data();
  inParts((n + 1) / 2, [&](std::size_t begin, std::size_t end) {
    constexpr std::size_t kBlock = 4096;
    std::uint8_t left[kBlock], right[kBlock];
    for (std::size_t i = begin; i < end; i += kBlock) {
      const std::size_t m = std::min(kBlock, end - i);
      // [i, i + m) and its mirror [n - i - m, n - i): they share at most
      // the middle position, read into both buffers before either is written.
      const std::uint8_t* mirror = codes + (n - i - m);
      mapBytesReversed(table.data(), mirror, m, left);
      mapBytesReversed(table.data(), codes + i, m, right);
      std::memcpy(codes + i, left, m);
      std::memcpy(codes + (n - i - m), right, m);
    }
  });
}

void turnRound(Sequence& record, const RunParts* runParts, std::size_t partLength) {
  const Alphabet* alphabet = record.alphabet;
  if (alphabet == nullptr || !alphabet->hasComplement()) {
    if (record.name)
      warn("reverseComplement", "Complement not defined sequence %s.\n", record.name->c_str());
    else
      warn("reverseComplement", "Complement not defined.\n");
    return;
  }
  if (record.name) *record.name += "_C";
  if (record.origin) record.origin->reverse = !record.origin->reverse;
  record.version.reset();  // it names the letters as they were read

  if (record.hasCodes()) turnCodes(record, *alphabet, runParts, partLength);
  if (record.assignment) {
    std::reverse(record.assignment->begin(), record.assignment->end());
    // Brackets of a painted track are mirrored so that pairs stay pairs; a
    // quality line holds numbers, and '(' (Phred 7) must stay what it is.
    if (record.assignmentKind == AssignmentKind::track)
      for (char& c : *record.assignment) c = mirror(c);
  }
  if (record.features) {
    const std::uint32_t last = record.length - 1;  // wraps for length 0, as positions do
    for (Feature& feature : record.features->items) {
      feature.locationText.reset();  // the text as read no longer says where it lies
      feature.strand = static_cast<std::uint16_t>(1 - feature.strand);
      // A feature of one strand keeps its segments ascending; one of mixed
      // strands keeps the order that the location lists (the order of its
      // transcript), each segment mirrored on its own.
      if (!feature.mixedStrands) std::reverse(feature.segments.begin(), feature.segments.end());
      for (Segment& segment : feature.segments) {
        std::uint32_t start = segment.start;
        segment.start = last - segment.end;
        segment.end = last - start;
        // Each segment of a mixed feature turns to the other strand; the
        // segments of any other feature carry the feature's strand.
        segment.strand = static_cast<std::uint8_t>(feature.mixedStrands ? 1 - segment.strand : feature.strand);
        std::swap(segment.startPartial, segment.endPartial);  // the marks travel with their ends
      }
      if (feature.mixedStrands) feature.strand = 0;
    }
  }
}

}  // namespace

void reverseComplement(Sequence& record) { turnRound(record, nullptr, 1); }

void reverseComplement(Sequence& record, const RunParts& runParts, std::size_t partLength) {
  turnRound(record, &runParts, partLength);
}

void reverseComplement(SequenceSet& set) {
  for (Sequence& record : set.sequences) reverseComplement(record);
}
