#include "core/gzi.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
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

struct BgzfReader::Layout {
  struct Start {
    std::uint64_t compressed, plain;
  };
  int fd = -1;
  std::vector<Start> starts;  // every block holding data; the first at (0, 0)
  std::uint64_t size = 0;

  // Inflates one block into plain; false when it is not what the index says.
  bool inflate(std::size_t block, Inflater& inflater, std::string& plain) const;
};

struct BgzfReader::Inflater {
  inflate_state state;
  std::string compressed;
};

// The blocks of readAhead(), inflated by a few threads into a ring of slots:
// the one for the k-th block of the list is slots[k % size]; a thread takes
// the k-th only when the reads have taken the (k - size)-th.
struct BgzfReader::Ahead {
  struct Slot {
    std::string plain;
    bool ready = false, ok = false;
  };
  std::shared_ptr<const Layout> layout;
  std::vector<std::size_t> blocks;
  std::vector<Slot> slots;
  std::size_t claimed = 0;  // the next entry of blocks a thread takes
  std::size_t taken = 0;    // the next entry the reads take
  bool stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread> threads;

  void work() {
    auto inflater = std::make_unique<Inflater>();
    std::string plain;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || (claimed < blocks.size() && claimed < taken + slots.size()); });
      if (stop) return;
      const std::size_t k = claimed++;
      lock.unlock();
      const bool ok = layout->inflate(blocks[k], *inflater, plain);
      lock.lock();
      Slot& slot = slots[k % slots.size()];
      slot.plain.swap(plain);
      slot.ok = ok;
      slot.ready = true;
      changed.notify_all();
    }
  }

  ~Ahead() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
  }
};

BgzfReader::BgzfReader() : inflater_(std::make_unique<Inflater>()) {}

BgzfReader::BgzfReader(BgzfReader&& other) noexcept = default;
BgzfReader& BgzfReader::operator=(BgzfReader&& other) noexcept = default;
BgzfReader::~BgzfReader() = default;

std::uint64_t BgzfReader::size() const { return layout_->size; }
std::size_t BgzfReader::blocks() const { return layout_->starts.size(); }

std::optional<BgzfReader> BgzfReader::open(int fd, std::string_view gzi) {
  std::optional<std::uint64_t> size = plainSizeOf(fd, gzi);
  if (!size) return std::nullopt;
  auto layout = std::make_shared<Layout>();
  layout->fd = fd;
  layout->size = *size;
  layout->starts.push_back(Layout::Start{0, 0});
  const auto* p = reinterpret_cast<const unsigned char*>(gzi.data());
  const std::uint64_t entries = littleEndian(p, 8);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const Layout::Start start{littleEndian(p + 8 + i * 16, 8), littleEndian(p + 16 + i * 16, 8)};
    // Blocks follow one another, each holding at most 64 KiB.
    const Layout::Start& before = layout->starts.back();
    if (start.compressed <= before.compressed || start.plain <= before.plain || start.plain - before.plain > kMaxBlock)
      return std::nullopt;
    layout->starts.push_back(start);
  }
  if (layout->size < layout->starts.back().plain || layout->size - layout->starts.back().plain > kMaxBlock)
    return std::nullopt;
  BgzfReader reader;
  reader.layout_ = std::move(layout);
  return reader;
}

std::size_t BgzfReader::blockOf(std::uint64_t offset) const {
  const auto& starts = layout_->starts;
  auto after = std::upper_bound(starts.begin(), starts.end(), offset,
                                [](std::uint64_t value, const Layout::Start& s) { return value < s.plain; });
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

bool BgzfReader::Layout::inflate(std::size_t block, Inflater& inflater, std::string& plain) const {
  const std::uint64_t plainStart = starts[block].plain;
  const std::uint64_t expected = (block + 1 < starts.size() ? starts[block + 1].plain : size) - plainStart;
  std::uint64_t at = starts[block].compressed;
  std::string& compressed = inflater.compressed;
  // Empty blocks (an end-of-file marker, say) may come before the one that
  // holds the data; the first block of the file may be one.
  for (;;) {
    // The block whole in one read: it ends where the next block of the
    // index starts (the last, at most 64 KiB on); its header gives its size.
    const std::uint64_t next = block + 1 < starts.size() ? starts[block + 1].compressed : at + kMaxBlock;
    const std::size_t first =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(next > at ? next - at : 0, kHeaderBytes, kMaxBlock));
    compressed.resize(kMaxBlock);
    std::size_t got = 0;
    while (got < kHeaderBytes) {
      ssize_t r = ::pread(fd, compressed.data() + got, first - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    const auto* header = reinterpret_cast<const unsigned char*>(compressed.data());
    if (!isBgzfHeader(header)) return false;
    const std::uint64_t blockBytes = blockSize(header);
    if (blockBytes < kBlockOverhead) return false;
    while (got < blockBytes) {
      ssize_t r = ::pread(fd, compressed.data() + got, blockBytes - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    const auto* trailer = header + blockBytes - 8;
    const std::uint64_t inflated = littleEndian(trailer + 4, 4);
    if (inflated == 0 && expected > 0) {
      at += blockBytes;
      continue;
    }
    if (inflated != expected) return false;
    plain.resize(inflated);
    // ISA-L, as for streamed gzip: the quickest inflater of the libraries
    // at hand (libdeflate took half as long again on the benchmark genome).
    inflate_state& state = inflater.state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    state.next_in = const_cast<std::uint8_t*>(header + kHeaderBytes);
    state.avail_in = static_cast<std::uint32_t>(blockBytes - kBlockOverhead);
    state.next_out = reinterpret_cast<std::uint8_t*>(plain.data());
    state.avail_out = static_cast<std::uint32_t>(inflated);
    return isal_inflate_stateless(&state) == ISAL_DECOMP_OK && state.total_out == inflated &&
           crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(plain.data()), inflated) ==
               littleEndian(trailer, 4);
  }
}

void BgzfReader::readAhead(std::vector<std::size_t> blocks) {
  ahead_.reset();
  if (blocks.empty()) return;
  auto ahead = std::make_unique<Ahead>();
  ahead->layout = layout_;
  ahead->blocks = std::move(blocks);
  ahead->slots.resize(32);
  // Up to three threads, one core left to the reads: inflating is most of
  // the time of regions read from BGZF (on the benchmark genome one thread
  // inflates a 64 KiB block in about 80 us; the reads take a quarter of that).
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
  try {
    for (unsigned i = 0; i < count; ++i) ahead->threads.emplace_back([a = ahead.get()] { a->work(); });
  } catch (const std::system_error&) {
    // No thread: the reads inflate every block themselves.
    if (ahead->threads.empty()) return;
  }
  ahead_ = std::move(ahead);
}

bool BgzfReader::load(std::size_t block) {
  if (loaded_ == block) return true;
  loaded_ = SIZE_MAX;
  if (ahead_) {
    // The block is taken from the ring when it is one of the next there,
    // those before it dropped (each once inflated, so that its slot is free).
    Ahead& a = *ahead_;
    std::unique_lock lock(a.mutex);
    const std::size_t end = std::min(a.blocks.size(), a.taken + a.slots.size());
    std::size_t k = a.taken;
    while (k < end && a.blocks[k] != block) ++k;
    if (k < end) {
      bool ok = false;
      for (; a.taken <= k; ++a.taken) {
        Ahead::Slot& slot = a.slots[a.taken % a.slots.size()];
        a.changed.wait(lock, [&] { return slot.ready; });
        if (a.taken == k) {
          plain_.swap(slot.plain);
          ok = slot.ok;
        }
        slot.ready = false;
      }
      a.changed.notify_all();
      if (!ok) return false;
      loaded_ = block;
      return true;
    }
  }
  if (!layout_->inflate(block, *inflater_, plain_)) return false;
  loaded_ = block;
  return true;
}

bool BgzfReader::read(std::uint64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  const std::uint64_t size = layout_->size;
  if (offset > size || n > size - offset) return false;
  std::size_t got = 0;
  while (got < n) {
    const std::uint64_t at = offset + got;
    const std::size_t block = blockOf(at);
    if (!load(block)) return false;
    const std::size_t from = static_cast<std::size_t>(at - layout_->starts[block].plain);
    const std::size_t take = std::min(n - got, plain_.size() - from);
    std::memcpy(out.data() + got, plain_.data() + from, take);
    got += take;
  }
  return true;
}
