#include "ops/regions.h"

#include <algorithm>

#include "core/diag.h"
#include "ops/feature_extract.h"
#include "ops/join.h"
#include "ops/reverse_complement.h"

std::optional<Sequence> cutRegion(const Sequence& source, const Region& region, RegionReading reading,
                                  const RegionRules& rules) {
  const std::uint64_t length = source.length;
  const bool listed = reading == RegionReading::asListed;
  const std::uint64_t start = listed ? region.start : 0;
  std::uint64_t end = listed ? region.end.value_or(length) : length;
  if (start >= length) return std::nullopt;
  if (end > length) {
    warn("region", "Region %s runs past the end of %s (%llu positions); cut there.\n", region.where.c_str(),
         source.name.value_or("").c_str(), static_cast<unsigned long long>(length));
    end = length;
  }
  const bool reverse = listed && region.reverse;

  // The region as a forward feature of the source: its blocks, cut to the
  // region's stretch, or the stretch itself. Flanks are counted along the
  // region's strand, so a reverse region takes them the other way round
  // and is turned once cut, as a complement feature's piece is.
  Feature feature;
  if (listed) {
    for (const Region::Block& block : region.blocks) {
      const std::uint64_t a = std::max(block.start, start);
      const std::uint64_t b = std::min(block.end, end);
      if (a < b) feature.segments.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b - 1)});
    }
  }
  if (feature.segments.empty() && start < end)
    feature.segments.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - 1)});
  std::uint32_t before = reverse ? rules.after : rules.before;
  std::uint32_t after = reverse ? rules.before : rules.after;
  if (feature.segments.empty()) {
    // An empty region (a BED line whose start equals its end): its piece is
    // the flanks around that point, or nothing at all.
    const std::uint64_t from = start > before ? start - before : 0;
    const std::uint64_t to = std::min<std::uint64_t>(start + after, length);
    if (from < to) feature.segments.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - 1)});
    before = after = 0;
  }

  Sequence piece;
  if (feature.segments.empty()) {
    piece.alphabet = source.alphabet;
    piece.assignmentKind = source.assignmentKind;
    if (source.assignment) piece.assignment.emplace();
    piece.origin = PieceOrigin{source.name.value_or(""), start, start, false, {}};
  } else {
    extractFeature(piece, source, feature, before, after);
  }
  const PieceOrigin& o = *piece.origin;
  if (region.label) {
    piece.name = *region.label;  // numbered when written
  } else {
    const std::uint64_t first = reverse ? o.end : o.start + 1;
    const std::uint64_t last = reverse ? o.start + 1 : o.end;
    piece.name = source.name.value_or("") + "_" + std::to_string(first) + "-" + std::to_string(last);
  }
  if (reverse) reverseComplement(piece);
  if (rules.join && listed && !region.blocks.empty()) joinSegments(piece);
  piece.features.reset();
  piece.comment.reset();
  return piece;
}

namespace {

std::uint32_t entryFor(RegionCut& cut, const std::string& name) {
  auto [at, added] = cut.byName.try_emplace(name, static_cast<std::uint32_t>(cut.names.size()));
  if (added) cut.names.emplace_back();
  return at->second;
}

bool complete(const RegionCut& cut, std::uint32_t i) {
  if (cut.ended) return true;
  const RegionCut::RegionState& state = cut.states[i];
  return state.resolved != RegionCut::Resolved::no && !cut.names[state.entry].open;
}

// Names a piece by its region's label, numbered in the order the pieces go.
void release(RegionCut& cut, std::uint32_t i, Sequence&& piece, SequenceSet& out) {
  const Region& region = cut.list->regions[i];
  if (region.label) {
    std::string name = *region.label;
    const std::uint32_t count = ++cut.labels.seen[name];
    if (count > 1) name += "_" + std::to_string(count);
    if (piece.origin && piece.origin->reverse) name += "_C";
    piece.name = std::move(name);
  }
  out.sequences.push_back(std::move(piece));
}

// Moves the cursor past every region that is done, handing on the pieces
// that waited for their turn.
void advance(RegionCut& cut, SequenceSet& out) {
  const std::uint32_t n = static_cast<std::uint32_t>(cut.list->regions.size());
  while (cut.cursor < n && complete(cut, cut.cursor)) {
    ++cut.cursor;
    if (cut.cursor == n) break;
    for (Sequence& piece : cut.pending[cut.cursor]) release(cut, cut.cursor, std::move(piece), out);
    std::vector<Sequence>().swap(cut.pending[cut.cursor]);
  }
}

void handOn(RegionCut& cut, SequenceSet& out) {
  if (!out.sequences.empty()) cut.handOn(out);
  out.sequences.clear();
}

}  // namespace

void startRegionCut(RegionCut& cut) {
  const std::vector<Region>& regions = cut.list->regions;
  for (std::uint32_t i = 0; i < regions.size(); ++i) {
    cut.names[entryFor(cut, regions[i].name)].asListed.push_back(i);
    if (regions[i].wholeName) cut.names[entryFor(cut, *regions[i].wholeName)].whole.push_back(i);
  }
  cut.states.assign(regions.size(), {});
  cut.pending.assign(regions.size(), {});
}

void cutRegions(RegionCut& cut, const Sequence& record) {
  // (A conditional of *record.name and a temporary would copy the name.)
  static const std::string none;
  const std::string& name = record.name ? *record.name : none;
  if (cut.firstRecords.size() < 3) cut.firstRecords.push_back(name);
  auto found = cut.byName.find(name);
  const std::optional<std::uint32_t> entry =
      found == cut.byName.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
  // A record of another name ends the run of records of the last one.
  std::optional<std::uint32_t> closed;
  if (cut.current && cut.current != entry) {
    cut.names[*cut.current].open = false;
    closed = cut.current;
    cut.current.reset();
  }
  SequenceSet out;
  if (entry) {
    cut.names[*entry].open = true;
    cut.current = entry;
  }
  advance(cut, out);
  // Pieces of the closed name that must still wait for an earlier region
  // get codes of their own, so that they no longer keep its record alive.
  // (Those that went just now were never copied: a list sorted like the
  // input copies nothing.)
  if (closed) {
    const RegionCut::NameEntry& done = cut.names[*closed];
    for (const std::vector<std::uint32_t>* regions : {&done.asListed, &done.whole})
      for (std::uint32_t i : *regions)
        for (Sequence& piece : cut.pending[i]) piece.codes.compact();
  }
  if (!entry) {
    handOn(cut, out);
    return;
  }

  // The regions of this name, in list order, each read as listed or as the
  // whole record; the reading of the record that comes first holds.
  const RegionCut::NameEntry& names = cut.names[*entry];
  std::size_t a = 0, w = 0;
  while (a < names.asListed.size() || w < names.whole.size()) {
    const bool takeListed = w == names.whole.size() || (a < names.asListed.size() && names.asListed[a] < names.whole[w]);
    const std::uint32_t i = takeListed ? names.asListed[a++] : names.whole[w++];
    RegionCut::RegionState& state = cut.states[i];
    const RegionCut::Resolved reading = takeListed ? RegionCut::Resolved::asListed : RegionCut::Resolved::wholeRecord;
    if (state.resolved != RegionCut::Resolved::no && state.resolved != reading) continue;
    state.resolved = reading;
    state.entry = *entry;
    std::optional<Sequence> piece =
        cutRegion(record, cut.list->regions[i], takeListed ? RegionReading::asListed : RegionReading::wholeRecord,
                  cut.rules);
    if (!piece) {
      cut.lengths.try_emplace(*entry, record.length);
      continue;
    }
    state.cut = true;
    if (i <= cut.cursor) {
      release(cut, i, std::move(*piece), out);
    } else {
      cut.pending[i].push_back(std::move(*piece));
    }
  }
  handOn(cut, out);
}

bool finishRegionCut(RegionCut& cut) {
  cut.ended = true;
  SequenceSet out;
  // The first region's pieces never wait; every later one's are flushed as
  // the cursor reaches it.
  advance(cut, out);
  handOn(cut, out);

  // One line per record name: regions whose record never came, or that lay
  // wholly outside it.
  struct Missed {
    std::string name;
    std::uint64_t count = 0;
    bool missing = true;
    std::uint64_t length = 0;
  };
  std::vector<Missed> missed;
  std::unordered_map<std::string, std::size_t> at;
  bool anyFound = false;
  const std::vector<Region>& regions = cut.list->regions;
  for (std::uint32_t i = 0; i < regions.size(); ++i) {
    const RegionCut::RegionState& state = cut.states[i];
    const bool missing = state.resolved == RegionCut::Resolved::no;
    anyFound = anyFound || !missing || cut.partOfInput;
    if (state.cut || (missing && cut.partOfInput)) continue;
    std::string name = missing ? regions[i].name
                               : (state.resolved == RegionCut::Resolved::wholeRecord ? *regions[i].wholeName
                                                                                     : regions[i].name);
    auto [it, added] = at.try_emplace(name + (missing ? "\n-" : "\n+"), missed.size());
    if (added) {
      Missed entry;
      entry.name = name;
      entry.missing = missing;
      if (!missing) {
        auto length = cut.lengths.find(state.entry);
        entry.length = length == cut.lengths.end() ? 0 : length->second;
      }
      missed.push_back(std::move(entry));
    }
    ++missed[it->second].count;
  }
  for (const Missed& m : missed) {
    const char* regionsWord = m.count == 1 ? "region" : "regions";
    if (!m.missing) {
      warn("region", "%llu %s wholly outside record %s (%llu positions).\n",
           static_cast<unsigned long long>(m.count), m.count == 1 ? "region lies" : "regions lie",
           m.name.c_str(), static_cast<unsigned long long>(m.length));
      continue;
    }
    std::string first;
    for (const std::string& name : cut.firstRecords) first += (first.empty() ? "" : ", ") + name;
    if (first.empty())
      warn("region", "No record named %s for %llu %s; no record was read.\n", m.name.c_str(),
           static_cast<unsigned long long>(m.count), regionsWord);
    else
      warn("region", "No record named %s for %llu %s; the first records read are named %s.\n", m.name.c_str(),
           static_cast<unsigned long long>(m.count), regionsWord, first.c_str());
  }
  return anyFound;
}
