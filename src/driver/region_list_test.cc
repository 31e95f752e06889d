#include "driver/region_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/diag.h"
#include "ops/record_filter.h"

namespace {

struct RegionCase {
  const char* description;
  const char* text;
  const char* reason;  // nullptr: a region
  const char* name;
  std::optional<std::string> wholeName;
  std::uint64_t start;
  std::optional<std::uint64_t> end;
};

TEST(ParseRegion, Forms) {
  const RegionCase cases[] = {
      {"a name alone is the whole record", "chr1", nullptr, "chr1", std::nullopt, 0, std::nullopt},
      {"FROM-TO, from 1, both ends in", "chr1:1001-2000", nullptr, "chr1", "chr1:1001-2000", 1000, 2000},
      {"FROM- runs to the end", "chr1:5-", nullptr, "chr1", "chr1:5-", 4, std::nullopt},
      {"thousands separators", "chr1:1,000-2,000", nullptr, "chr1", "chr1:1,000-2,000", 999, 2000},
      {"one position", "x:7-7", nullptr, "x", "x:7-7", 6, 7},
      {"the last ':' splits", "a:b:3-4", nullptr, "a:b", "a:b:3-4", 2, 4},
      {"a ':' without a range is part of the name", "HLA-A*01:01", nullptr, "HLA-A*01:01", std::nullopt, 0,
       std::nullopt},
      {"FROM > TO", "chr1:5-4", "FROM is greater than TO", "", std::nullopt, 0, std::nullopt},
      {"position 0", "chr1:0-4", "positions count from 1", "", std::nullopt, 0, std::nullopt},
      {"TO 0", "chr1:1-0", "positions count from 1", "", std::nullopt, 0, std::nullopt},
      {"letters for FROM", "chr1:a-4", "FROM is not a number", "", std::nullopt, 0, std::nullopt},
      {"no FROM", "chr1:-4", "FROM is not a number", "", std::nullopt, 0, std::nullopt},
      {"letters for TO", "chr1:1-x", "TO is not a number", "", std::nullopt, 0, std::nullopt},
      {"a position too large", "chr1:99999999999999999999-1", "FROM is not a number", "", std::nullopt, 0,
       std::nullopt},
      {"no name before ':'", ":1-4", "no name", "", std::nullopt, 0, std::nullopt},
      {"empty", "", "no name", "", std::nullopt, 0, std::nullopt},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.description);
    Region region;
    const char* reason = parseRegion(c.text, region);
    if (c.reason != nullptr) {
      ASSERT_NE(reason, nullptr);
      EXPECT_STREQ(reason, c.reason);
      continue;
    }
    ASSERT_EQ(reason, nullptr) << reason;
    EXPECT_EQ(region.name, c.name);
    EXPECT_EQ(region.wholeName, c.wholeName);
    EXPECT_EQ(region.start, c.start);
    EXPECT_EQ(region.end, c.end);
    EXPECT_FALSE(region.reverse);
    EXPECT_FALSE(region.label);
  }
}

struct BedCase {
  const char* description;
  const char* line;
  const char* reason;
  BedLine kind;
  const char* name;
  std::uint64_t start, end;
  std::optional<std::string> label;
  bool reverse;
  std::vector<Region::Block> blocks;
};

TEST(ParseBedLine, Columns) {
  const BedCase cases[] = {
      {"BED3", "chr1\t10\t20", nullptr, BedLine::region, "chr1", 10, 20, std::nullopt, false, {}},
      {"BED4 name", "chr1\t10\t20\tpA", nullptr, BedLine::region, "chr1", 10, 20, "pA", false, {}},
      {"'.' is no name", "chr1\t10\t20\t.\t0\t-", nullptr, BedLine::region, "chr1", 10, 20, std::nullopt, true, {}},
      {"BED6 plus", "chr1\t0\t5\tp\t0\t+", nullptr, BedLine::region, "chr1", 0, 5, "p", false, {}},
      {"BED6 minus, CR", "chr1\t0\t5\tp\t0\t-\r", nullptr, BedLine::region, "chr1", 0, 5, "p", true, {}},
      {"blanks without a tab", "chr1 0  5", nullptr, BedLine::region, "chr1", 0, 5, std::nullopt, false, {}},
      {"an empty region", "chr1\t5\t5", nullptr, BedLine::region, "chr1", 5, 5, std::nullopt, false, {}},
      {"BED12", "c\t100\t200\tg\t0\t+\t100\t200\t0\t2\t10,20,\t0,80,", nullptr, BedLine::region, "c", 100, 200,
       "g", false, {{100, 110}, {180, 200}}},
      {"BED12 without trailing commas", "c\t0\t30\tg\t0\t-\t0\t30\t0\t2\t5,5\t0,25", nullptr, BedLine::region,
       "c", 0, 30, "g", true, {{0, 5}, {25, 30}}},
      {"track line", "track name=x", nullptr, BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"browser line", "browser position chr1", nullptr, BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"comment", "# chr1 1 2", nullptr, BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"blank", "  \t", nullptr, BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"a name starting with track", "trackX\t1\t2", nullptr, BedLine::region, "trackX", 1, 2, std::nullopt,
       false, {}},
      {"two columns", "chr1\t10", "fewer than 3 columns", BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"end before start", "chr1\t10\t9", "end is before start", BedLine::skipped, "", 0, 0, std::nullopt, false,
       {}},
      {"start not a number", "chr1\tx\t9", "start is not a number", BedLine::skipped, "", 0, 0, std::nullopt,
       false, {}},
      {"negative end", "chr1\t1\t-9", "end is not a number", BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"block count differs", "c\t0\t30\tg\t0\t+\t0\t30\t0\t3\t5,5,\t0,25,",
       "blocks are not a count and as many sizes and starts", BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"block past the end", "c\t0\t30\tg\t0\t+\t0\t30\t0\t2\t5,6,\t0,25,",
       "blocks overlap or lie outside the region", BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
      {"blocks out of order", "c\t0\t30\tg\t0\t+\t0\t30\t0\t2\t5,5,\t25,0,",
       "blocks overlap or lie outside the region", BedLine::skipped, "", 0, 0, std::nullopt, false, {}},
  };
  for (const BedCase& c : cases) {
    SCOPED_TRACE(c.description);
    Region region;
    BedLine kind;
    const char* reason = parseBedLine(c.line, region, kind);
    if (c.reason != nullptr) {
      ASSERT_NE(reason, nullptr);
      EXPECT_STREQ(reason, c.reason);
      continue;
    }
    ASSERT_EQ(reason, nullptr) << reason;
    ASSERT_EQ(kind, c.kind);
    if (kind == BedLine::skipped) continue;
    EXPECT_EQ(region.name, c.name);
    EXPECT_EQ(region.start, c.start);
    EXPECT_EQ(region.end, c.end);
    EXPECT_EQ(region.label, c.label);
    EXPECT_EQ(region.reverse, c.reverse);
    ASSERT_EQ(region.blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(region.blocks[i].start, c.blocks[i].start);
      EXPECT_EQ(region.blocks[i].end, c.blocks[i].end);
    }
  }
}

TEST(ReadRegionLines, SkipsBlankAndCommentLinesAndNamesTheLine) {
  RegionList list;
  CharReader in = CharReader::fromString("chr1:1-5\n\n# note\n  chr2  \r\nchr3:2-\n");
  readRegionLines(in, "r.txt", RegionFile::regions, list);
  ASSERT_EQ(list.regions.size(), 3u);
  EXPECT_EQ(list.regions[0].where, "r.txt line 1");
  EXPECT_EQ(list.regions[1].name, "chr2");
  EXPECT_EQ(list.regions[2].where, "r.txt line 5");
  EXPECT_EQ(list.regions[2].start, 1u);
}

TEST(ReadRegionLinesDeathTest, ABadLineEndsTheRunWithStatus2) {
  RegionList list;
  CharReader in = CharReader::fromString("chr1\t1\t5\nchr1\t9\t5\n");
  EXPECT_EXIT(readRegionLines(in, "r.bed", RegionFile::bed, list), testing::ExitedWithCode(2),
              "^Error: r.bed line 2: end is before start\n$");
}

// A list longer than the pieces it is read in (about 1 MiB), with lines
// across the borders of the pieces, one longer than a piece, and no line end
// at its end: every name is read.
TEST(ReadNameList, ReadsEveryNameOfAListLongerThanAPiece) {
  std::string text;
  std::vector<std::string> names;
  for (int i = 0; text.size() < (3u << 20); ++i) {
    names.push_back("name" + std::to_string(i));
    text += names.back() + (i % 3 == 0 ? " a description\n" : "\n");
    if (i == 50000) {
      names.push_back(std::string(1500000, 'x'));
      text += names.back() + "\n";
    }
  }
  names.push_back("last");
  text += "last";
  char path[] = "/tmp/region_list_testXXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  NameSet set;
  readNameList(path, set);
  ::unlink(path);
  EXPECT_EQ(nameCount(set), names.size());
  for (const std::string& name : names) EXPECT_TRUE(findName(set, name)) << name.substr(0, 20);
  EXPECT_EQ(namesNotFound(set), 0u);
}

}  // namespace
