/*
 * Turns the regions named on the command line, in region files and in BED files into one list, and
 * reads name files into a set. Both text forms end up with a start counted from 0 and an exclusive
 * end, so later code sees one convention. The two line parsers print nothing: they hand back a
 * reason, and the caller decides whether that becomes a reported error or the end of the run.
 * Files are read through a Source, whose finish() is checked only after the last byte was taken.
 */
#include "driver/region_list.h"

#include <cstdint>
#include <vector>

#include "core/diag.h"
#include "core/text.h"
#include "driver/source.h"
#include "ops/record_filter.h"

namespace {

// A position counted from 1: digits, with ',' allowed between them. None for
// anything else, or for more than fits.
std::optional<std::uint64_t> position(std::string_view text) {
  std::uint64_t value = 0;
  bool digits = false;
  for (char c : text) {
    // Commas are dropped wherever they stand, so "1,000" gives 1000; a text of commas alone is
    // caught by `digits` below.
    if (c == ',') continue;
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before the multiplication, so that value * 10 + 9 still fits in 64 bits whatever
    // digit follows.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  return value;
}

// A BED coordinate: digits only.
std::optional<std::uint64_t> coordinate(std::string_view text) {
  if (text.empty() || text.find(',') != std::string_view::npos) return std::nullopt;
  return position(text);
}

// The numbers of a BED12 list ("10,20," or "10,20").
bool numberList(std::string_view text, std::vector<std::uint64_t>& out) {
  out.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    auto number = coordinate(text.substr(0, comma));
    if (!number) return false;
    out.push_back(*number);
    if (comma == std::string_view::npos) break;
    // After a closing comma the rest is empty and the loop ends, so "10,20," gives two numbers;
    // "10,,20" fails on its empty middle entry. An empty text gives an empty list, which the
    // caller's comparison with the block count refuses.
    text.remove_prefix(comma + 1);
  }
  return true;
}

// With a tab in the line every tab separates, so empty columns are kept and later ones hold their
// index; blanks inside a name stay in it. Without a tab, a run of blanks counts as one separator
// and no column is empty.
std::vector<std::string_view> columnsOf(std::string_view line) {
  std::vector<std::string_view> columns;
  if (line.find('\t') != std::string_view::npos) {
    for (;;) {
      const std::size_t tab = line.find('\t');
      columns.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    return columns;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t from = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (from < i) columns.push_back(line.substr(from, i - from));
  }
  return columns;
}

// The word must end at a blank or at the line's end, so a record named "track1" is not taken for a
// "track" line.
bool startsWithWord(std::string_view line, std::string_view word) {
  return line.starts_with(word) && (line.size() == word.size() || isBlank(line[word.size()]));
}

}  // namespace

const char* parseRegion(std::string_view text, Region& region) {
  region = Region{};
  if (text.empty()) return "no name";
  // The last ':' is taken, so names may hold colons themselves: "a:b:5-9" is the name "a:b" with a
  // range, while "a:b" has no '-' after its colon and is a name alone.
  const std::size_t colon = text.rfind(':');
  const std::string_view range = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const std::size_t dash = range.find('-');
  if (colon == std::string_view::npos || dash == std::string_view::npos) {
    // A name alone: the whole record.
    region.name.assign(text);
    return nullptr;
  }
  const std::string_view name = text.substr(0, colon);
  if (name.empty()) return "no name";
  auto from = position(range.substr(0, dash));
  if (!from) return "FROM is not a number";
  if (*from == 0) return "positions count from 1";
  region.name.assign(name);
  region.wholeName.emplace(text);
  // Only the start moves, as an inclusive end counted from 1 equals an exclusive end counted from
  // 0: "x:100-200" gives start 99 and end 200, which is 101 positions.
  region.start = *from - 1;
  const std::string_view toText = range.substr(dash + 1);
  // With nothing after the '-', `region.end` keeps the default that the reset at the top gave it.
  if (!toText.empty()) {
    auto to = position(toText);
    if (!to) return "TO is not a number";
    if (*to == 0) return "positions count from 1";
    if (*from > *to) return "FROM is greater than TO";
    region.end = *to;
  }
  return nullptr;
}

const char* parseBedLine(std::string_view line, Region& region, BedLine& kind) {
  region = Region{};
  // Stays `skipped` until every check has passed, so a line with a fault also leaves with this
  // kind; only the returned reason tells the two apart.
  kind = BedLine::skipped;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t first = 0;
  while (first < line.size() && isBlank(line[first])) ++first;
  if (first == line.size() || line[0] == '#' || startsWithWord(line, "track") || startsWithWord(line, "browser"))
    return nullptr;
  const std::vector<std::string_view> columns = columnsOf(line);
  if (columns.size() < 3) return "fewer than 3 columns";
  if (columns[0].empty()) return "no name";
  auto start = coordinate(columns[1]);
  if (!start) return "start is not a number";
  auto end = coordinate(columns[2]);
  if (!end) return "end is not a number";
  // An end equal to the start is accepted, as a region of no positions.
  if (*end < *start) return "end is before start";
  region.name.assign(columns[0]);
  region.start = *start;
  region.end = *end;
  if (columns.size() > 3 && !columns[3].empty() && columns[3] != ".") region.label.emplace(columns[3]);
  if (columns.size() > 5) region.reverse = columns[5] == "-";
  // Blocks are read only when all twelve columns are there; with ten or eleven, the extra ones are
  // ignored.
  if (columns.size() > 11) {
    auto count = coordinate(columns[9]);
    std::vector<std::uint64_t> sizes, starts;
    if (!count || *count == 0 || !numberList(columns[10], sizes) || !numberList(columns[11], starts) ||
        sizes.size() != *count || starts.size() != *count)
      return "blocks are not a count and as many sizes and starts";
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // The order of the tests matters: once the block's start is known to lie within the region,
      // the last subtraction cannot wrap, and comparing sizes this way avoids a sum that could
      // overflow. Blocks must be in ascending order but may touch.
      if (starts[i] < last || starts[i] > *end - *start || sizes[i] > *end - *start - starts[i])
        return "blocks overlap or lie outside the region";
      // Block starts are relative to the region: start 100, end 200, sizes "10,20" and starts
      // "0,50" give 100 to 110 and 150 to 170, ends exclusive.
      region.blocks.push_back({*start + starts[i], *start + starts[i] + sizes[i]});
      last = starts[i] + sizes[i];
    }
  }
  kind = BedLine::region;
  return nullptr;
}

void readRegionLines(CharReader& in, const std::string& file, RegionFile kind, RegionList& list) {
  static constexpr ByteSet kLineEnd("\n");
  std::string line;
  std::uint64_t number = 0;
  while (in.peek() != EOF) {
    line.clear();
    in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) { line.append(s.data(), s.size()); });
    // Skipped lines count too, so the number in messages and in `where` is the line's place in the
    // file.
    ++number;
    Region region;
    const char* reason = nullptr;
    bool keep = true;
    if (kind == RegionFile::bed) {
      BedLine what;
      reason = parseBedLine(line, region, what);
      keep = what == BedLine::region;
    } else {
      std::string_view text = line;
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
      while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
      keep = !text.empty() && text[0] != '#';
      if (keep) reason = parseRegion(text, region);
    }
    // Must come before the test of `keep`: a faulty BED line has the kind `skipped` as well, and
    // would otherwise be dropped without a message.
    if (reason != nullptr)
      fail(2, "%s line %llu: %s\n", file.c_str(), static_cast<unsigned long long>(number), reason);
    if (!keep) continue;
    // Set after parsing, since both parsers begin by resetting the whole region.
    region.where = file + " line " + std::to_string(number);
    list.regions.push_back(std::move(region));
  }
}

std::optional<RegionList> regionList(const Options& options) {
  RegionList list;
  for (const std::string& text : options.regions) {
    Region region;
    if (const char* reason = parseRegion(text, region)) {
      reportError("Bad region '%s': %s\n", text.c_str(), reason);
      return std::nullopt;
    }
    region.where = text;
    list.regions.push_back(std::move(region));
  }
  auto readFiles = [&list](const std::vector<std::string>& files, RegionFile kind) {
    for (const std::string& file : files) {
      Source source(file);  // ends the run when it cannot be opened
      readRegionLines(source.start(), source.name(), kind, list);
      // Checked once the lines are read, so a fault in a line is reported ahead of a failure that
      // only finish() reveals.
      if (!source.finish()) fail(2, "Cannot read %s\n", source.name().c_str());
    }
  };
  readFiles(options.regionFiles, RegionFile::regions);
  readFiles(options.bedFiles, RegionFile::bed);
  return list;
}

void readNameList(const std::string& file, NameSet& set) {
  Source source(file);  // ends the run when it cannot be opened
  // The names take no more room than the file: room for them at once, not
  // twice that as the text grows.
  if (auto size = source.size(); size && set.text.empty()) set.text.reserve(*size);
  CharReader& in = source.start();
  // Whole lines, about 1 MiB of them at a time, go to addNameLines(), which
  // adds many names at once faster than one by one.
  constexpr std::size_t kPiece = 1 << 20;
  std::string piece;
  for (;;) {
    const std::span<const char> window = in.window();
    if (window.empty()) break;
    piece.append(window.data(), window.size());
    in.advance(window.size());
    if (piece.size() < kPiece) continue;
    const std::size_t end = piece.rfind('\n');
    if (end == std::string::npos) continue;  // a line longer than the piece: read on
    // Only text up to the last line end is passed on, so no name is split between two pieces; the
    // start of an unfinished line stays in `piece` for the next round. The view points into
    // `piece` and is no longer valid after the erase.
    addNameLines(set, std::string_view(piece).substr(0, end + 1));
    piece.erase(0, end + 1);
  }
  // Takes what is left: a last line without a line end, or the whole of a file smaller than one
  // piece.
  addNameLines(set, piece);
  if (!source.finish()) fail(2, "Cannot read %s\n", source.name().c_str());
}
