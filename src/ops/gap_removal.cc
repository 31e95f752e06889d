#include "ops/gap_removal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_table.h"

namespace {

// A maximal run of gap positions [first, last], with the number of gap
// positions before it.
struct Run {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t gapsBefore;
};

// The runs are sorted; this is the last one that begins at or before `position`,
// or nullptr.
const Run* runAtOrBefore(const std::vector<Run>& runs, std::uint32_t position) {
  auto after = std::upper_bound(runs.begin(), runs.end(), position,
                                [](std::uint32_t p, const Run& run) { return p < run.first; });
  return after == runs.begin() ? nullptr : &*(after - 1);
}

// Number of gap positions before `position`.
std::uint32_t gapsBefore(const std::vector<Run>& runs, std::uint32_t position) {
  const Run* run = runAtOrBefore(runs, position);
  if (run == nullptr) return 0;
  std::uint32_t inRun = position > run->last ? run->last - run->first + 1 : position - run->first;
  return run->gapsBefore + inRun;
}

// Moves a feature's segments past the removed runs. Taking the runs one at a
// time from the left, a segment is dropped by the first run that it lies in
// (start at or after the run's first position, end at or before its last);
// otherwise a start after a run moves down by the run's length and a start
// inside it moves to the first position after it; an end after a run moves
// down, an end inside it moves to the position before it. Composed over all
// runs this is what the functions below compute directly.
void adjust(Feature& feature, const std::vector<Run>& runs) {
  feature.locationText.reset();  // the text as read no longer says where it lies
  std::vector<Segment>& segments = feature.segments;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment segment = segments[i];
    const Run* run = runAtOrBefore(runs, segment.start);
    if (run != nullptr && segment.end <= run->last) continue;
    std::uint32_t start = segment.start - gapsBefore(runs, segment.start);
    const Run* endRun = runAtOrBefore(runs, segment.end);
    std::uint32_t end = endRun != nullptr && segment.end <= endRun->last
                            ? endRun->first - endRun->gapsBefore - 1
                            : segment.end - gapsBefore(runs, segment.end);
    segments[kept++] = {start, end};
  }
  segments.resize(kept);
}

}  // namespace

void removeGaps(Sequence& record, std::uint8_t gapCode) {
  if (!record.hasCodes()) return;
  Codes& codes = record.codes;
  const std::uint32_t length = static_cast<std::uint32_t>(codes.size());
  const bool hasFeatures = record.features && !record.features->items.empty();
  if (!hasFeatures && !record.assignment) {
    // Only codes: no runs to move features past, the gaps dropped in one
    // pass (64 codes at a time where the processor can).
    if (std::memchr(static_cast<const Codes&>(codes).data(), gapCode, length) == nullptr) return;
    record.version.reset();  // it names the letters as they were read
    const std::size_t kept = dropBytes(codes.data(), length, gapCode);
    codes.resize(kept);
    codes.shrink_to_fit();
    record.length = static_cast<std::uint32_t>(kept);
    return;
  }
  std::vector<Run> runs;
  std::uint32_t gaps = 0;
  for (std::uint32_t i = 0; i < length;) {
    if (codes[i] != gapCode) {
      ++i;
      continue;
    }
    std::uint32_t j = i;
    while (j + 1 < length && codes[j + 1] == gapCode) ++j;
    runs.push_back({i, j, gaps});
    gaps += j - i + 1;
    i = j + 1;
  }
  if (runs.empty()) return;
  record.version.reset();  // it names the letters as they were read

  // Compact the codes and the assignment together in one pass. (An
  // assignment of another length than the codes would be a reader's fault; its
  // positions past the codes are kept as they are.)
  std::string* assignment = record.assignment ? &*record.assignment : nullptr;
  const std::size_t assigned = assignment ? assignment->size() : 0;
  std::size_t kept = 0, keptAssigned = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (codes[i] == gapCode) continue;
    if (i < assigned) (*assignment)[keptAssigned++] = (*assignment)[i];
    codes[kept++] = codes[i];
  }
  codes.resize(kept);
  codes.shrink_to_fit();
  if (assignment) {
    if (assigned > length) assignment->erase(keptAssigned, length - keptAssigned);
    else assignment->resize(keptAssigned);
    assignment->shrink_to_fit();
  }
  record.length = static_cast<std::uint32_t>(kept);

  if (record.features) {
    std::vector<Feature>& items = record.features->items;
    for (Feature& feature : items) adjust(feature, runs);
    std::erase_if(items, [](const Feature& feature) { return feature.segments.empty(); });
  }
}

void removeGaps(SequenceSet& set, std::uint8_t gapCode) {
  for (Sequence& record : set.sequences) removeGaps(record, gapCode);
}
