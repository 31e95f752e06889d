#include "core/gzi.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>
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

// A BGZF block: an 18-byte header, the deflated data, the CRC32 and the
// size of the data inflated.
constexpr std::size_t kHeaderBytes = 18, kBlockOverhead = 26, kMaxBlock = 1 << 16;

// gzip with FEXTRA, an extra field of 6 bytes holding BC with 2 bytes of
// block size: the header bgzip writes.
bool isBgzfHeader(const unsigned char* header) {
  return header[0] == 0x1f && header[1] == 0x8b && header[2] == 8 && (header[3] & 4) != 0 &&
         littleEndian(header + 10, 2) == 6 && header[12] == 'B' && header[13] == 'C' &&
         littleEndian(header + 14, 2) == 2;
}

std::uint64_t blockSize(const unsigned char* header) { return littleEndian(header + 16, 2) + 1; }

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
    if (!isBgzfHeader(header)) {
      *error = "not a BGZF block at byte " + std::to_string(compressed);
      return std::nullopt;
    }
    const std::uint64_t size = blockSize(header);
    if (size < kBlockOverhead) {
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

bool startsAsBgzf(int fd) {
  unsigned char header[kHeaderBytes];
  std::string error;
  return readAt(fd, header, sizeof header, 0, &error) && isBgzfHeader(header);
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

BgzfReader::BgzfReader(BgzfReader&& other) noexcept { *this = std::move(other); }

BgzfReader& BgzfReader::operator=(BgzfReader&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(starts_, other.starts_);
  std::swap(size_, other.size_);
  std::swap(inflater_, other.inflater_);
  std::swap(loaded_, other.loaded_);
  std::swap(compressed_, other.compressed_);
  std::swap(plain_, other.plain_);
  return *this;
}

BgzfReader::~BgzfReader() = default;

std::optional<BgzfReader> BgzfReader::open(int fd, std::string_view gzi) {
  std::optional<std::uint64_t> size = plainSizeOf(fd, gzi);
  if (!size) return std::nullopt;
  BgzfReader reader;
  reader.fd_ = fd;
  reader.size_ = *size;
  reader.starts_.push_back(Start{0, 0});
  const auto* p = reinterpret_cast<const unsigned char*>(gzi.data());
  const std::uint64_t entries = littleEndian(p, 8);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const Start start{littleEndian(p + 8 + i * 16, 8), littleEndian(p + 16 + i * 16, 8)};
    // Blocks follow one another, each holding at most 64 KiB.
    const Start& before = reader.starts_.back();
    if (start.compressed <= before.compressed || start.plain <= before.plain || start.plain - before.plain > kMaxBlock)
      return std::nullopt;
    reader.starts_.push_back(start);
  }
  if (reader.size_ < reader.starts_.back().plain || reader.size_ - reader.starts_.back().plain > kMaxBlock)
    return std::nullopt;
  reader.inflater_ = std::make_unique<inflate_state>();
  return reader;
}

std::size_t BgzfReader::blockOf(std::uint64_t offset) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                [](std::uint64_t value, const Start& s) { return value < s.plain; });
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

bool BgzfReader::load(std::size_t block) {
  if (loaded_ == block) return true;
  loaded_ = SIZE_MAX;
  const std::uint64_t plainStart = starts_[block].plain;
  const std::uint64_t expected = (block + 1 < starts_.size() ? starts_[block + 1].plain : size_) - plainStart;
  std::uint64_t at = starts_[block].compressed;
  // Empty blocks (an end-of-file marker, say) may come before the one that
  // holds the data; the first block of the file may be one.
  for (;;) {
    // The block whole in one read: its header gives its size, at most 64 KiB.
    compressed_.resize(kMaxBlock);
    std::size_t got = 0;
    while (got < kHeaderBytes) {
      ssize_t r = ::pread(fd_, compressed_.data() + got, kMaxBlock - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    const auto* header = reinterpret_cast<const unsigned char*>(compressed_.data());
    if (!isBgzfHeader(header)) return false;
    const std::uint64_t size = blockSize(header);
    if (size < kBlockOverhead) return false;
    while (got < size) {
      ssize_t r = ::pread(fd_, compressed_.data() + got, size - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    const auto* trailer = header + size - 8;
    const std::uint64_t plain = littleEndian(trailer + 4, 4);
    if (plain == 0 && expected > 0) {
      at += size;
      continue;
    }
    if (plain != expected) return false;
    plain_.resize(plain);
    // ISA-L, as for streamed gzip: the quickest inflater of the libraries
    // at hand (libdeflate took half as long again on the benchmark genome).
    inflate_state& state = *inflater_;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    state.next_in = const_cast<std::uint8_t*>(header + kHeaderBytes);
    state.avail_in = static_cast<std::uint32_t>(size - kBlockOverhead);
    state.next_out = reinterpret_cast<std::uint8_t*>(plain_.data());
    state.avail_out = static_cast<std::uint32_t>(plain);
    if (isal_inflate_stateless(&state) != ISAL_DECOMP_OK || state.total_out != plain ||
        crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(plain_.data()), plain) != littleEndian(trailer, 4))
      return false;
    loaded_ = block;
    return true;
  }
}

bool BgzfReader::read(std::uint64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  if (offset > size_ || n > size_ - offset) return false;
  std::size_t got = 0;
  while (got < n) {
    const std::uint64_t at = offset + got;
    const std::size_t block = blockOf(at);
    if (!load(block)) return false;
    const std::size_t from = static_cast<std::size_t>(at - starts_[block].plain);
    const std::size_t take = std::min(n - got, plain_.size() - from);
    std::memcpy(out.data() + got, plain_.data() + from, take);
    got += take;
  }
  return true;
}
