#include "driver/shard.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/alphabet.h"
#include "driver/formats.h"

namespace {

// Reads up to max bytes at offset; fewer at the end of the file.
std::string readAt(int fd, std::uint64_t offset, std::size_t max) {
  std::string bytes(max, '\0');
  std::size_t got = 0;
  while (got < max) {
    ssize_t n = ::pread(fd, bytes.data() + got, max - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The line at offset without its line end (CR LF or LF), and the bytes it
// takes with its line end; none when no line end comes within `max` bytes
// and the file goes on.
struct Line {
  std::string text;
  std::uint64_t taken = 0;
};

std::optional<Line> lineAt(int fd, std::uint64_t size, std::uint64_t offset, std::size_t max = 1 << 20) {
  Line line{readAt(fd, offset, max), 0};
  std::size_t end = line.text.find('\n');
  if (end == std::string::npos) {
    if (offset + line.text.size() < size) return std::nullopt;
    line.taken = line.text.size();
  } else {
    line.text.resize(end);
    line.taken = end + 1;
  }
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  return line;
}

// Four lines that make one FASTQ record of one sequence line and one quality
// line: '@' header, sequence, '+' line, quality as long as the sequence.
bool isFourLineRecord(const std::string (&lines)[4]) {
  return !lines[0].empty() && lines[0][0] == '@' && !lines[2].empty() && lines[2][0] == '+' &&
         lines[1].size() == lines[3].size();
}

// The four lines before the line start at offset, without their line ends;
// false when there are fewer, or when they are longer than `max` bytes
// together.
bool fourLinesBefore(int fd, std::uint64_t offset, std::string (&lines)[4], std::size_t max = 1 << 22) {
  const std::uint64_t from = offset > max ? offset - max : 0;
  const std::string block = readAt(fd, from, static_cast<std::size_t>(offset - from));
  if (block.size() != offset - from || block.empty() || block.back() != '\n') return false;
  std::size_t end = block.size() - 1;  // the line end of the line before offset
  for (int k = 3; k >= 0; --k) {
    const std::size_t lf = end == 0 ? std::string::npos : block.rfind('\n', end - 1);
    if (lf == std::string::npos && from != 0) return false;  // its start lies before the block
    const std::size_t begin = lf == std::string::npos ? 0 : lf + 1;
    if (lf == std::string::npos && k != 0) return false;     // the file holds fewer lines
    lines[k] = block.substr(begin, end - begin);
    if (!lines[k].empty() && lines[k].back() == '\r') lines[k].pop_back();
    if (k != 0) end = lf;
  }
  return true;
}

// A '@' line at offset is taken for a FASTQ header only where the lines
// prove it: it and the three lines after it make a record of one sequence
// and one quality line, and so do the four lines before it (or it is the
// first line of the file). Quality lines may begin with '@' and '+', so in a
// record of several quality lines any four of them can look like a record;
// but in a file of four-line records the line two before a quality line is
// a sequence line, which cannot begin with '+'. A file of longer records is
// therefore split at no false border, and its reader refuses it (see
// FastqLines::oneEach).
bool fastqHeaderAt(int fd, std::uint64_t size, std::uint64_t offset) {
  std::uint64_t at = offset;
  std::string lines[4];
  for (std::string& text : lines) {
    if (at >= size) return false;
    std::optional<Line> line = lineAt(fd, size, at);
    if (!line) return false;
    text = std::move(line->text);
    at += line->taken;
  }
  if (!isFourLineRecord(lines)) return false;
  if (offset == 0) return true;
  std::string before[4];
  return fourLinesBefore(fd, offset, before) && isFourLineRecord(before);
}

// Whether the line at offset begins a record; `head` holds the line's first
// bytes (fewer at the end of the file).
bool acceptsLine(int fd, std::uint64_t size, std::uint64_t offset, std::string_view head, RecordStart rule) {
  switch (rule) {
    case RecordStart::line:
      return true;
    case RecordStart::fastaHeader:
      return head.substr(0, 1) == ">";
    case RecordStart::genbankLocus:
      return head.substr(0, 5) == "LOCUS";
    case RecordStart::fastqHeader:
      return head.substr(0, 1) == "@" && fastqHeaderAt(fd, size, offset);
  }
  return false;
}

}  // namespace

std::optional<RecordStart> recordStartOf(std::string_view format) {
  std::optional<Found<ReaderEntry>> reader = findReader(format);
  return reader ? reader->entry->split : std::nullopt;
}

std::uint64_t nextRecordStart(int fd, std::uint64_t size, std::uint64_t from, RecordStart rule) {
  if (from >= size) return size;
  // The first line start at or after `from`: `from` itself when a line end
  // (or the start of the file) is just before it.
  std::uint64_t at = from;
  if (at > 0 && readAt(fd, at - 1, 1) != "\n") {
    constexpr std::size_t kBlock = 1 << 16;
    for (;;) {
      std::string block = readAt(fd, at, kBlock);
      if (block.empty()) return size;
      const void* end = std::memchr(block.data(), '\n', block.size());
      if (end != nullptr) {
        at += static_cast<std::uint64_t>(static_cast<const char*>(end) - block.data()) + 1;
        break;
      }
      at += block.size();
    }
  }
  // Then line by line, a block at a time, until one begins a record.
  constexpr std::size_t kScan = 1 << 20;
  while (at < size) {
    std::string block = readAt(fd, at, kScan);
    if (block.empty()) return size;
    std::size_t line = 0;  // a line start within block
    for (;;) {
      // The first bytes of the line; a line start too near the block's end is
      // looked at again at the start of the next block.
      if (line + 5 > block.size() && at + block.size() < size) break;
      if (acceptsLine(fd, size, at + line, std::string_view(block).substr(line, 5), rule)) return at + line;
      const void* end = std::memchr(block.data() + line, '\n', block.size() - line);
      if (end == nullptr) {
        line = block.size();
        // Inside a long line: find its end first.
        at += block.size();
        for (;;) {
          block = readAt(fd, at, kScan);
          if (block.empty()) return size;
          end = std::memchr(block.data(), '\n', block.size());
          if (end != nullptr) break;
          at += block.size();
        }
        line = static_cast<std::size_t>(static_cast<const char*>(end) - block.data()) + 1;
        continue;
      }
      line = static_cast<std::size_t>(static_cast<const char*>(end) - block.data()) + 1;
      if (line >= block.size()) break;
    }
    at += line;
  }
  return size;
}

ByteRange shardRange(int fd, std::uint64_t size, Shard shard, RecordStart rule) {
  auto border = [&](std::uint64_t k) -> std::uint64_t {
    if (k == 0) return 0;
    if (k >= shard.count) return size;
    // k * size / count without overflow for any file size.
    unsigned __int128 product = static_cast<unsigned __int128>(k) * size;
    return nextRecordStart(fd, size, static_cast<std::uint64_t>(product / shard.count), rule);
  };
  ByteRange range{border(shard.index - 1), border(shard.index)};
  if (range.begin > range.end) range.begin = range.end;
  return range;
}
