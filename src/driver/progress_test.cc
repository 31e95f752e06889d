#include "driver/progress.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  const char* description;
  std::uint64_t records;
  InputPosition position;
  double seconds;
  const char* want;
};

TEST(ProgressLine, Table) {
  const LineCase cases[] = {
      {"size known: share, rate and time left", 1234, {512u << 20, 2048ull << 20}, 4.0,
       "seqcut: 512 MiB of 2.0 GiB (25%), 1234 records, 128 MiB/s, 0:12 left"},
      {"size unknown: records and rate only", 1, {3u << 10, std::nullopt}, 1.5,
       "seqcut: 1 record, 2.0 KiB/s"},
      {"read ahead of the total is shown as all", 7, {110, 100}, 1.0,
       "seqcut: 110 B of 100 B (100%), 7 records, 110 B/s"},
      {"hours", 9, {1u << 20, 10001ull << 20}, 1.0,
       "seqcut: 1.0 MiB of 9.8 GiB (0%), 9 records, 1.0 MiB/s, 2:46:40 left"},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(progressLine(c.records, c.position, c.seconds), c.want) << c.description;
}

TEST(ProgressMeter, DisabledMeterNeverAsksWhere) {
  ProgressMeter meter;
  startProgress(meter, ProgressStyle::none);
  bool asked = false;
  for (int i = 0; i < 100000; ++i) countRecord(meter, 1000, [&] { asked = true; return InputPosition{}; });
  EXPECT_FALSE(asked);
  EXPECT_EQ(meter.records, 0u);
}

TEST(ProgressStyle, ForcedEitherWay) {
  // -1: no descriptor, so not a terminal.
  EXPECT_EQ(progressStyle(true, -1, -1), ProgressStyle::lines);
  EXPECT_EQ(progressStyle(false, -1, -1), ProgressStyle::none);
  EXPECT_EQ(progressStyle(std::nullopt, -1, -1), ProgressStyle::none);
}

}  // namespace
