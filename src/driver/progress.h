// A progress line on standard error while a long run reads its input: bytes
// read of the total (where the sizes are known), records, rate and time
// left. On a terminal it is one self-updating line; in a log, a plain line
// every few seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

/// How far the input has been read.
struct InputPosition {
  std::uint64_t bytesRead = 0;
  std::optional<std::uint64_t> totalBytes;  // none when a size is unknown (a pipe)
};

/// How the progress is shown.
enum class ProgressStyle {
  none,
  frames,  // one line redrawn in place ("\r"), erased at the end: a terminal
  lines,   // a plain line every few seconds: a log file, a cluster job's error stream
};

struct ProgressMeter {
  using Clock = std::chrono::steady_clock;
  ProgressStyle style = ProgressStyle::none;
  int fd = 2;
  Clock::time_point started;
  Clock::time_point lastDrawn;
  bool shown = false;                   // a frame is on the terminal now, or a line was written
  std::uint64_t records = 0;
  std::uint64_t workSinceCheck = 0;     // positions and records since the clock was last read
};

/// The style for a run: none with --no-progress (forced false). Frames only
/// when standard error is a terminal and standard output is not that same
/// terminal (frames there would overwrite the output). With --progress
/// (forced true) plain lines where frames cannot be drawn; without either,
/// frames where they can be drawn and nothing otherwise.
ProgressStyle progressStyle(std::optional<bool> forced, int errorFd, int outputFd);

/// Starts the clock. A meter of style none does nothing at all.
void startProgress(ProgressMeter& meter, ProgressStyle style, int fd = 2);

/// Counts one record of `positions` positions. Reads the clock only after
/// enough work, and asks `where` for the position only when the line is
/// redrawn: frames the first time after a second, then four times a second;
/// lines every five seconds.
template <class Where>
void countRecord(ProgressMeter& meter, std::uint64_t positions, Where&& where);

/// Counts `records` records of `positions` positions together (a block of
/// them read elsewhere), as countRecord does one.
template <class Where>
void countRecords(ProgressMeter& meter, std::uint64_t records, std::uint64_t positions, Where&& where) {
  if (meter.style == ProgressStyle::none || records == 0) return;
  meter.records += records - 1;
  countRecord(meter, positions, where);
}

/// Removes the frame, if one is shown. Safe to call more than once.
void endProgress(ProgressMeter& meter);

/// Removes the frame of the meter that is running, if any (before an error
/// message ends the process).
void eraseActiveProgress();

/// The text of the line (without the carriage return), for the tests too.
/// Without a known total: records and rate only.
std::string progressLine(std::uint64_t records, const InputPosition& position, double seconds);

void drawProgress(ProgressMeter& meter, const InputPosition& position);

template <class Where>
void countRecord(ProgressMeter& meter, std::uint64_t positions, Where&& where) {
  if (meter.style == ProgressStyle::none) return;
  ++meter.records;
  meter.workSinceCheck += positions + 64;
  if (meter.workSinceCheck < (1u << 16)) return;
  meter.workSinceCheck = 0;
  ProgressMeter::Clock::time_point now = ProgressMeter::Clock::now();
  if (meter.style == ProgressStyle::lines) {
    if (now - (meter.shown ? meter.lastDrawn : meter.started) < std::chrono::seconds(5)) return;
  } else {
    if (now - meter.started < std::chrono::seconds(1)) return;
    if (meter.shown && now - meter.lastDrawn < std::chrono::milliseconds(250)) return;
  }
  meter.lastDrawn = now;
  drawProgress(meter, where());
}
