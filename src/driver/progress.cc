#include "driver/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace {

ProgressMeter* active = nullptr;  // the meter whose line may be on the terminal

// "1.2 GiB", "340 MiB", "12 KiB", "512 B".
std::string sizeText(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 || bytes >= 100 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

// "0:07", "12:34", "1:02:03".
std::string durationText(double seconds) {
  auto total = static_cast<std::uint64_t>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u", total / 3600,
                  static_cast<unsigned>(total / 60 % 60), static_cast<unsigned>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(total / 60),
                  static_cast<unsigned>(total % 60));
  }
  return text;
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ProgressStyle progressStyle(std::optional<bool> forced, int errorFd, int outputFd) {
  if (forced == false) return ProgressStyle::none;
  bool framesFit = ::isatty(errorFd) == 1;
  if (framesFit && ::isatty(outputFd) == 1) {
    // The same terminal (the same device) on both: frames would overwrite output.
    struct stat error, output;
    if (::fstat(errorFd, &error) != 0 || ::fstat(outputFd, &output) != 0 || error.st_rdev == output.st_rdev)
      framesFit = false;
  }
  if (framesFit) return ProgressStyle::frames;
  return forced ? ProgressStyle::lines : ProgressStyle::none;
}

void startProgress(ProgressMeter& meter, ProgressStyle style, int fd) {
  meter = ProgressMeter{};
  meter.style = style;
  meter.fd = fd;
  meter.started = ProgressMeter::Clock::now();
  if (style != ProgressStyle::none) active = &meter;
}

std::string progressLine(std::uint64_t records, const InputPosition& position, double seconds) {
  std::string line = "seqcut: ";
  bool known = position.totalBytes && *position.totalBytes > 0;
  if (known) {
    double fraction = static_cast<double>(position.bytesRead) / static_cast<double>(*position.totalBytes);
    if (fraction > 1) fraction = 1;
    char percent[16];
    std::snprintf(percent, sizeof percent, " (%.0f%%)", fraction * 100);
    line += sizeText(static_cast<double>(position.bytesRead)) + " of " +
            sizeText(static_cast<double>(*position.totalBytes)) + percent + ", ";
  }
  line += std::to_string(records) + (records == 1 ? " record" : " records");
  if (seconds > 0) {
    double rate = static_cast<double>(position.bytesRead) / seconds;
    line += ", " + sizeText(rate) + "/s";
    if (known && rate > 0 && position.bytesRead <= *position.totalBytes)
      line += ", " + durationText(static_cast<double>(*position.totalBytes - position.bytesRead) / rate) + " left";
  }
  return line;
}

void drawProgress(ProgressMeter& meter, const InputPosition& position) {
  std::chrono::duration<double> elapsed = ProgressMeter::Clock::now() - meter.started;
  const std::string line = progressLine(meter.records, position, elapsed.count());
  if (meter.style == ProgressStyle::lines) {
    writeAll(meter.fd, line + "\n");
  } else {
    // Carriage return, the line, then clear what a longer earlier line left.
    writeAll(meter.fd, "\r" + line + "\033[K");
  }
  meter.shown = true;
}

void endProgress(ProgressMeter& meter) {
  if (meter.shown && meter.style == ProgressStyle::frames) writeAll(meter.fd, "\r\033[K");
  meter.shown = false;
  if (active == &meter) active = nullptr;
}

void eraseActiveProgress() {
  if (active != nullptr) endProgress(*active);
}
