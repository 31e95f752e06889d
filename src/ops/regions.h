// Options -r, --regions and --bed: pieces cut by coordinates, in the order
// the regions are listed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/sequence.h"
#include "ops/piece_label.h"

/// One region of a record, as listed: 0-based positions, end exclusive.
struct Region {
  struct Block {
    std::uint64_t start = 0;  // absolute 0-based positions of the record, end exclusive
    std::uint64_t end = 0;
  };
  std::string name;                       // the record's name
  /// A -r text holding ':' that also reads as NAME:FROM-TO: the text itself,
  /// for a record named so (the record that comes first decides).
  std::optional<std::string> wholeName;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;       // none: to the record's end
  bool reverse = false;                   // read along the reverse strand
  std::optional<std::string> label;       // BED column 4; none: named by position
  std::vector<Block> blocks;              // BED12 blocks, ascending; empty: one stretch
  std::string where;                      // for messages: the -r text, or "FILE line N"
};

/// The regions of a run, in the order their pieces are written.
struct RegionList {
  std::vector<Region> regions;
};

/// How region pieces are cut: flanks along the strand, -j joining blocks.
struct RegionRules {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  bool join = false;
};

/// Cuts one region's piece out of `source`, the whole of `region` when `whole`
/// (a record named by the region's wholeName). Built like a feature piece of
/// -f: flanks along the strand cut at the record's ends, a reverse region
/// reverse-complemented, blocks joined with rules.join. The piece carries no
/// comment and no features; its origin is where it lies in the source. Named
/// SOURCE_FROM-TO with the piece's own positions (flanks included, along its
/// strand, "_C" when turned), or by the region's label (numbered later, see
/// RegionCut). None when the region lies wholly outside the source; a region
/// that runs past the end is cut there with a warning.
enum class RegionReading { asListed, wholeRecord };
std::optional<Sequence> cutRegion(const Sequence& source, const Region& region, RegionReading reading,
                                  const RegionRules& rules);

/// The state of a run's region cutting over a stream of records. Pieces are
/// handed on in the order of the list; for records of the same name, every
/// record for the first region, then for the next. A region's pieces can go
/// when its name is done: a record of another name has followed, or the input
/// ended; a region whose record has not come yet holds back those after it.
/// So a list sorted like the input holds no more than the pieces of one
/// record, until the next record is read, and copies nothing: they share the
/// record's codes. Pieces that wait longer get codes of their own. (A name
/// that comes back after other records gives the regions already written
/// their pieces at once.)
struct RegionCut {
  const RegionList* list = nullptr;
  RegionRules rules{};
  std::function<void(SequenceSet&)> handOn;  // takes the pieces, in order

  // Filled by startRegionCut and the records.
  struct NameEntry {
    std::vector<std::uint32_t> asListed;  // regions naming it as NAME or NAME:FROM-TO
    std::vector<std::uint32_t> whole;     // regions whose whole text it is
    bool open = false;                    // its records may go on
  };
  std::unordered_map<std::string, std::uint32_t> byName;
  std::vector<NameEntry> names;
  enum class Resolved : std::uint8_t { no, asListed, wholeRecord };
  struct RegionState {
    Resolved resolved = Resolved::no;
    std::uint32_t entry = 0;  // the name entry it resolved to
    bool cut = false;         // gave a piece
    bool turned = false;      // its pieces were reverse-complemented
  };
  std::vector<RegionState> states;
  std::vector<std::vector<Sequence>> pending;  // pieces cut before their turn
  std::uint32_t cursor = 0;           // the first region whose pieces may still come
  std::optional<std::uint32_t> current;  // the name entry of the last record
  bool ended = false;
  LabelCounts labels{};
  std::unordered_map<std::uint32_t, std::uint64_t> lengths;  // name entry -> a record's length
  std::vector<std::string> firstRecords;  // the first few record names, for warnings
};

/// Indexes the list's names; `cut` then takes records.
void startRegionCut(RegionCut& cut);
/// Cuts every region of the record's name and hands on what may go.
void cutRegions(RegionCut& cut, const Sequence& record);
/// After the last record: hands on every piece left, then warns once per
/// record name whose regions found no record, or lay wholly outside it.
/// Returns whether any region found its record.
bool finishRegionCut(RegionCut& cut);
