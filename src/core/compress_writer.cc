#include "core/compress_writer.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/diag.h"

namespace {

// BGZF: every block is a gzip member whose extra field "BC" holds the
// member's size less one, so a reader can step from block to block.
constexpr std::size_t kBgzfInput = 0xff00;      // bytes of text a block takes, as bgzip
constexpr std::size_t kBgzfMaxBlock = 0x10000;  // a whole member, header to trailer
constexpr std::size_t kBgzfHeader = 18;
constexpr std::size_t kBgzfTrailer = 8;
constexpr unsigned char kBgzfHeaderBytes[kBgzfHeader] = {
    0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C', 2, 0, 0, 0};
// The empty block that ends a complete BGZF file.
constexpr unsigned char kBgzfEnd[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                        2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::size_t kStreamBlock = 1 << 18;

void putLittle(char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Grows out by room bytes for a library to fill; returns where they start.
char* grow(std::string& out, std::size_t room) {
  const std::size_t at = out.size();
  out.resize(at + room);
  return out.data() + at;
}

}  // namespace

OutputCompression compressionForName(std::string_view name) {
  if (name.ends_with(".gz") || name.ends_with(".bgz")) return OutputCompression::bgzf;
  if (name.ends_with(".bz2")) return OutputCompression::bzip2;
  if (name.ends_with(".xz")) return OutputCompression::xz;
  if (name.ends_with(".zst")) return OutputCompression::zstd;
  return OutputCompression::none;
}

LevelRange levelRange(OutputCompression kind) {
  switch (kind) {
    case OutputCompression::bgzf: return {0, 9, 6};
    case OutputCompression::bzip2: return {1, 9, 9};
    case OutputCompression::xz: return {0, 9, 6};
    case OutputCompression::zstd: return {1, 19, 3};
    case OutputCompression::none: break;
  }
  return {0, 0, 0};
}

struct BlockCompressor::State {
  OutputCompression kind;
  libdeflate_compressor* deflate = nullptr;
  bz_stream bzip2{};
  lzma_stream xz = LZMA_STREAM_INIT;
  ZSTD_CCtx* zstd = nullptr;

  void bgzfBlock(std::span<const char> block, std::string& out) {
    char* member = grow(out, kBgzfMaxBlock);
    std::memcpy(member, kBgzfHeaderBytes, kBgzfHeader);
    char* data = member + kBgzfHeader;
    const std::size_t room = kBgzfMaxBlock - kBgzfHeader - kBgzfTrailer;
    std::size_t size = libdeflate_deflate_compress(deflate, block.data(), block.size(), data, room);
    if (size == 0) {
      // Text that does not shrink goes in one stored deflate block.
      data[0] = 1;
      putLittle(data + 1, static_cast<std::uint32_t>(block.size()), 2);
      putLittle(data + 3, static_cast<std::uint32_t>(~block.size() & 0xffff), 2);
      std::memcpy(data + 5, block.data(), block.size());
      size = 5 + block.size();
    }
    const std::size_t total = kBgzfHeader + size + kBgzfTrailer;
    putLittle(member + 16, static_cast<std::uint32_t>(total - 1), 2);
    putLittle(data + size, libdeflate_crc32(0, block.data(), block.size()), 4);
    putLittle(data + size + 4, static_cast<std::uint32_t>(block.size()), 4);
    out.resize(out.size() - kBgzfMaxBlock + total);
  }

  void bzip2Run(std::span<const char> block, std::string& out, int action) {
    bzip2.next_in = const_cast<char*>(block.data());
    bzip2.avail_in = static_cast<unsigned>(block.size());
    for (;;) {
      const std::size_t room = block.size() / 2 + 65536;
      bzip2.next_out = grow(out, room);
      bzip2.avail_out = static_cast<unsigned>(room);
      int status = BZ2_bzCompress(&bzip2, action);
      out.resize(out.size() - bzip2.avail_out);
      if (status < 0) fail(2, "Cannot compress output: bzip2 error %d\n", status);
      if (action == BZ_RUN ? bzip2.avail_in == 0 : status == BZ_STREAM_END) return;
    }
  }

  void xzRun(std::span<const char> block, std::string& out, lzma_action action) {
    xz.next_in = reinterpret_cast<const std::uint8_t*>(block.data());
    xz.avail_in = block.size();
    for (;;) {
      const std::size_t room = block.size() / 2 + 65536;
      xz.next_out = reinterpret_cast<std::uint8_t*>(grow(out, room));
      xz.avail_out = room;
      lzma_ret status = lzma_code(&xz, action);
      out.resize(out.size() - xz.avail_out);
      if (status != LZMA_OK && status != LZMA_STREAM_END)
        fail(2, "Cannot compress output: xz error %d\n", static_cast<int>(status));
      if (action == LZMA_RUN ? xz.avail_in == 0 : status == LZMA_STREAM_END) return;
    }
  }

  void zstdRun(std::span<const char> block, std::string& out, ZSTD_EndDirective action) {
    ZSTD_inBuffer in{block.data(), block.size(), 0};
    for (;;) {
      const std::size_t room = ZSTD_compressBound(block.size()) + ZSTD_CStreamOutSize();
      char* at = grow(out, room);
      ZSTD_outBuffer buffer{at, room, 0};
      std::size_t left = ZSTD_compressStream2(zstd, &buffer, &in, action);
      out.resize(out.size() - room + buffer.pos);
      if (ZSTD_isError(left)) fail(2, "Cannot compress output: %s\n", ZSTD_getErrorName(left));
      if (action == ZSTD_e_continue ? in.pos == in.size : left == 0) return;
    }
  }
};

BlockCompressor::BlockCompressor(OutputCompression kind, int level) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.kind = kind;
  bool ready = false;
  switch (kind) {
    case OutputCompression::bgzf: {
      // bgzip's levels are zlib's; it gives libdeflate these for them, and
      // so the same level writes the same bytes as bgzip.
      constexpr int kDeflateLevel[] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 12};
      s.deflate = libdeflate_alloc_compressor(kDeflateLevel[level]);
      ready = s.deflate != nullptr;
      break;
    }
    case OutputCompression::bzip2:
      ready = BZ2_bzCompressInit(&s.bzip2, level, 0, 0) == BZ_OK;
      break;
    case OutputCompression::xz:
      ready = lzma_easy_encoder(&s.xz, static_cast<std::uint32_t>(level), LZMA_CHECK_CRC64) == LZMA_OK;
      break;
    case OutputCompression::zstd:
      s.zstd = ZSTD_createCCtx();
      // With a checksum of the content, as the zstd program writes by default.
      ready = s.zstd != nullptr && !ZSTD_isError(ZSTD_CCtx_setParameter(s.zstd, ZSTD_c_compressionLevel, level)) &&
              !ZSTD_isError(ZSTD_CCtx_setParameter(s.zstd, ZSTD_c_checksumFlag, 1));
      break;
    case OutputCompression::none: break;
  }
  if (!ready) fail(2, "Cannot set up the compressor for the output\n");
}

BlockCompressor::~BlockCompressor() {
  State& s = *state_;
  if (s.deflate != nullptr) libdeflate_free_compressor(s.deflate);
  if (s.kind == OutputCompression::bzip2) BZ2_bzCompressEnd(&s.bzip2);
  if (s.kind == OutputCompression::xz) lzma_end(&s.xz);
  if (s.zstd != nullptr) ZSTD_freeCCtx(s.zstd);
}

std::size_t BlockCompressor::blockSize() const {
  return state_->kind == OutputCompression::bgzf ? kBgzfInput : kStreamBlock;
}

void BlockCompressor::compress(std::span<const char> block, std::string& out) {
  State& s = *state_;
  if (block.empty()) return;
  switch (s.kind) {
    case OutputCompression::bgzf: s.bgzfBlock(block, out); break;
    case OutputCompression::bzip2: s.bzip2Run(block, out, BZ_RUN); break;
    case OutputCompression::xz: s.xzRun(block, out, LZMA_RUN); break;
    case OutputCompression::zstd: s.zstdRun(block, out, ZSTD_e_continue); break;
    case OutputCompression::none: out.append(block.data(), block.size()); break;
  }
}

void BlockCompressor::finish(std::string& out) {
  State& s = *state_;
  switch (s.kind) {
    case OutputCompression::bgzf: out.append(reinterpret_cast<const char*>(kBgzfEnd), sizeof kBgzfEnd); break;
    case OutputCompression::bzip2: s.bzip2Run({}, out, BZ_FINISH); break;
    case OutputCompression::xz: s.xzRun({}, out, LZMA_FINISH); break;
    case OutputCompression::zstd: s.zstdRun({}, out, ZSTD_e_end); break;
    case OutputCompression::none: break;
  }
}

// ---- The writing thread ---------------------------------------------------

namespace {

// Writes all of data to fd; 0 or errno.
int writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Full blocks wait for the thread; a few are enough to keep it busy while
// the pieces are cut, and bound the memory held.
constexpr std::size_t kQueuedBlocks = 4;

}  // namespace

struct CompressWriter::State {
  BlockCompressor compressor;
  int fd;
  std::string filling;  // the block being filled by take()

  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> full;   // blocks for the thread, oldest first
  std::vector<std::string> spare;  // emptied blocks, for their room
  bool ending = false;
  int error = 0;  // errno of the first failed write
  std::optional<int> answer;
  std::thread thread;

  State(OutputCompression kind, int level, int descriptor) : compressor(kind, level), fd(descriptor) {
    filling.reserve(compressor.blockSize());
    thread = std::thread([this] { work(); });
  }

  void work() {
    std::string packed;
    for (;;) {
      std::string block;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return !full.empty() || ending; });
        if (full.empty()) break;
        block = std::move(full.front());
        full.pop_front();
        changed.notify_all();
      }
      packed.clear();
      compressor.compress(block, packed);
      int failed = error == 0 ? writeAll(fd, packed) : 0;
      std::lock_guard<std::mutex> hold(lock);
      if (failed != 0 && error == 0) error = failed;
      block.clear();
      spare.push_back(std::move(block));
    }
    packed.clear();
    compressor.finish(packed);
    int failed = writeAll(fd, packed);
    std::lock_guard<std::mutex> hold(lock);
    if (failed != 0 && error == 0) error = failed;
  }

  // Hands the filled block to the thread and takes an empty one.
  void handOn() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return full.size() < kQueuedBlocks; });
    full.push_back(std::move(filling));
    changed.notify_all();
    if (!spare.empty()) {
      filling = std::move(spare.back());
      spare.pop_back();
    } else {
      filling = std::string();
      filling.reserve(compressor.blockSize());
    }
  }
};

CompressWriter::CompressWriter(OutputCompression kind, int level, int fd)
    : state_(std::make_unique<State>(kind, level, fd)) {}

CompressWriter::~CompressWriter() { finish(); }

int CompressWriter::take(std::span<const char> bytes) {
  State& s = *state_;
  const std::size_t size = s.compressor.blockSize();
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), size - s.filling.size());
    s.filling.append(bytes.data(), part);
    bytes = bytes.subspan(part);
    if (s.filling.size() == size) s.handOn();
  }
  std::lock_guard<std::mutex> hold(s.lock);
  return s.error;
}

int CompressWriter::finish() {
  State& s = *state_;
  if (s.answer) return *s.answer;
  if (!s.filling.empty()) s.handOn();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.ending = true;
    s.changed.notify_all();
  }
  s.thread.join();
  s.answer = s.error;
  return s.error;
}
