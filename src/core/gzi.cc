#include "core/gzi.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::uint64_t littleEndian(const unsigned char* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void appendLittleEndian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

// Reads exactly n bytes at offset; false at the end of the file or on an error.
bool readAt(int fd, unsigned char* out, std::size_t n, std::uint64_t offset, std::string* error) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (r == 0) {
      *error = "a BGZF block is cut short";
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Walks the blocks from compressed offset `compressed` (where uncompressed
// offset `uncompressed` starts) to the end of the file; each block holding
// data is handed to onBlock(compressed, uncompressed). Returns the
// uncompressed size of the file, or none with *error set.
template <class OnBlock>
std::optional<std::uint64_t> walkBlocks(int fd, std::uint64_t compressed, std::uint64_t uncompressed,
                                        std::string* error, OnBlock onBlock) {
  unsigned char header[18];
  for (;;) {
    ssize_t r;
    do {
      r = ::pread(fd, header, 1, static_cast<off_t>(compressed));
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
      *error = std::strerror(errno);
      return std::nullopt;
    }
    if (r == 0) break;
    if (!readAt(fd, header, sizeof header, compressed, error)) return std::nullopt;
    // gzip with FEXTRA, an extra field of 6 bytes holding BC with 2 bytes of
    // block size: the header bgzip writes.
    const bool bgzf = header[0] == 0x1f && header[1] == 0x8b && header[2] == 8 && (header[3] & 4) != 0 &&
                      littleEndian(header + 10, 2) == 6 && header[12] == 'B' && header[13] == 'C' &&
                      littleEndian(header + 14, 2) == 2;
    if (!bgzf) {
      *error = "not a BGZF block at byte " + std::to_string(compressed);
      return std::nullopt;
    }
    const std::uint64_t size = littleEndian(header + 16, 2) + 1;
    if (size < 26) {
      *error = "a BGZF block too short at byte " + std::to_string(compressed);
      return std::nullopt;
    }
    unsigned char trailer[4];
    if (!readAt(fd, trailer, sizeof trailer, compressed + size - 4, error)) return std::nullopt;
    const std::uint64_t plain = littleEndian(trailer, 4);
    if (plain > 0) onBlock(compressed, uncompressed);
    uncompressed += plain;
    compressed += size;
  }
  return uncompressed;
}

}  // namespace

std::optional<std::string> buildGzi(int fd, std::string* error) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> starts;
  auto walked = walkBlocks(fd, 0, 0, error, [&](std::uint64_t c, std::uint64_t u) { starts.emplace_back(c, u); });
  if (!walked) return std::nullopt;
  std::string out;
  const std::size_t entries = starts.empty() ? 0 : starts.size() - 1;
  appendLittleEndian(out, entries);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    appendLittleEndian(out, starts[i].first);
    appendLittleEndian(out, starts[i].second);
  }
  return out;
}

std::optional<std::uint64_t> plainSizeOf(int fd, std::string_view gzi) {
  if (gzi.size() < 8) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(gzi.data());
  const std::uint64_t entries = littleEndian(p, 8);
  if (entries > (gzi.size() - 8) / 16 || gzi.size() != 8 + entries * 16) return std::nullopt;
  std::uint64_t compressed = 0, uncompressed = 0;
  if (entries > 0) {
    compressed = littleEndian(p + 8 + (entries - 1) * 16, 8);
    uncompressed = littleEndian(p + 16 + (entries - 1) * 16, 8);
  }
  std::string error;
  return walkBlocks(fd, compressed, uncompressed, &error, [](std::uint64_t, std::uint64_t) {});
}
