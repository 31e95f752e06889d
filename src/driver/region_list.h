// The regions of -r, --regions and --bed, read into one list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/char_reader.h"
#include "driver/options.h"
#include "ops/regions.h"

/// Reads REGION: NAME, NAME:FROM-TO or NAME:FROM-, positions counted from 1
/// with both ends included and thousands separators allowed ("1,000"). A
/// text whose part after its last ':' reads as FROM-TO or FROM- also keeps
/// the whole text as a record name (wholeName). Returns the reason the text
/// is no region, or nullptr; `region.where` is left to the caller.
const char* parseRegion(std::string_view text, Region& region);

/// What parseBedLine made of a line.
enum class BedLine { region, skipped };

/// Reads one BED line (BED3 to BED12: 0-based start, end exclusive, the
/// name in column 4 with "." for none, column 6 "-" for the reverse strand,
/// columns 10 to 12 the blocks). Blank lines and "track", "browser" and "#"
/// lines are skipped. Columns are separated by tabs, or by blanks in a line
/// without a tab. Returns the reason the line is no BED line, or nullptr.
const char* parseBedLine(std::string_view line, Region& region, BedLine& kind);

/// The two kinds of region file: one REGION a line (blank and "#" lines
/// skipped), or BED.
enum class RegionFile { regions, bed };

/// Appends the regions of the lines of `in`, read from `file`. A line that
/// is no region ends the run with status 2, naming the file and the line.
void readRegionLines(CharReader& in, const std::string& file, RegionFile kind, RegionList& list);

/// The run's regions: every -r in order, then each --regions file, then each
/// --bed file, line by line. A -r that is no region is reported and gives
/// none (status 1); a file that cannot be read, or a bad line in one, ends
/// the run with status 2.
std::optional<RegionList> regionList(const Options& options);

struct NameSet;
/// Adds the first word of every line of a --names file. A file that cannot
/// be read ends the run with status 2.
void readNameList(const std::string& file, NameSet& set);
