#include "core/compress_writer.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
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

BlockCompressor::BlockCompressor(OutputCompression kind, int level, std::uint32_t threads)
    : state_(std::make_unique<State>()) {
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
    case OutputCompression::xz: {
      // The encoder xz -T uses on every thread count, one included: the
      // stream cut into blocks of the preset's size, compressed side by
      // side. Its bytes depend on the block size only, so a file is the
      // same whatever --threads (or the cores of the machine) the run had;
      // the one-block encoder would write other bytes on one thread.
      lzma_mt mt{};
      mt.threads = std::max<std::uint32_t>(threads, 1);
      mt.preset = static_cast<std::uint32_t>(level);
      mt.check = LZMA_CHECK_CRC64;
      ready = lzma_stream_encoder_mt(&s.xz, &mt) == LZMA_OK;
      break;
    }
    case OutputCompression::zstd:
      s.zstd = ZSTD_createCCtx();
      // With a checksum of the content, as the zstd program writes by default.
      ready = s.zstd != nullptr && !ZSTD_isError(ZSTD_CCtx_setParameter(s.zstd, ZSTD_c_compressionLevel, level)) &&
              !ZSTD_isError(ZSTD_CCtx_setParameter(s.zstd, ZSTD_c_checksumFlag, 1));
      // zstd -T: the library's own workers. A library built without them
      // refuses the parameter and compresses on this thread instead.
      if (ready && threads > 1)
        ZSTD_CCtx_setParameter(s.zstd, ZSTD_c_nbWorkers, static_cast<int>(threads));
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

// Full blocks wait for a compressing thread; a few per thread are enough to
// keep them busy while the pieces are cut, and bound the memory held.
constexpr std::size_t kQueuedBlocksPerThread = 4;

// One block on its way: its text, then its compressed bytes.
struct Job {
  std::string text;
  std::string packed;
  bool done = false;
};

}  // namespace

struct CompressWriter::State {
  // One compressor per thread: BGZF blocks are compressed side by side;
  // a stream is carried on by its one compressor.
  std::vector<std::unique_ptr<BlockCompressor>> compressors;
  std::size_t blockSize;
  std::size_t queueLimit;
  int fd;
  std::string filling;  // the block being filled by take()

  std::mutex lock;
  std::condition_variable work;  // a block to compress, or the end
  std::condition_variable room;  // the queue has room for a block
  // Blocks in the order they were taken: those before `taken` are with a
  // thread or done; the done ones at the front are written and leave.
  std::deque<std::unique_ptr<Job>> queue;
  std::size_t taken = 0;
  bool writing = false;  // a thread is writing the front of the queue
  std::vector<std::unique_ptr<Job>> spare;  // emptied jobs, for their room
  bool ending = false;
  int error = 0;  // errno of the first failed write
  std::optional<int> answer;
  std::vector<std::thread> threads;

  State(OutputCompression kind, int level, int descriptor, std::uint32_t count) : fd(descriptor) {
    const std::uint32_t workers = kind == OutputCompression::bgzf ? std::max<std::uint32_t>(count, 1) : 1;
    for (std::uint32_t k = 0; k < workers; ++k)
      compressors.push_back(std::make_unique<BlockCompressor>(kind, level, kind == OutputCompression::bgzf ? 1 : count));
    blockSize = compressors.front()->blockSize();
    queueLimit = kQueuedBlocksPerThread * workers;
    filling.reserve(blockSize);
    for (std::uint32_t k = 0; k < workers; ++k)
      threads.emplace_back([this, k] { compressBlocks(*compressors[k]); });
  }

  // A thread: takes the oldest block no thread has, compresses it, and
  // writes what is done at the front of the queue, unless another thread is
  // writing it already (that one then writes this block too).
  void compressBlocks(BlockCompressor& compressor) {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      work.wait(hold, [this] { return taken < queue.size() || ending; });
      if (taken == queue.size()) return;
      Job& job = *queue[taken++];
      hold.unlock();
      compressor.compress(job.text, job.packed);
      hold.lock();
      job.done = true;
      if (writing) continue;
      writing = true;
      while (!queue.empty() && queue.front()->done) {
        std::unique_ptr<Job> head = std::move(queue.front());
        queue.pop_front();
        --taken;
        const bool failedBefore = error != 0;
        hold.unlock();
        // After a failed write the later bytes are dropped.
        const int failed = failedBefore ? 0 : writeAll(fd, head->packed);
        head->text.clear();
        head->packed.clear();
        head->done = false;
        hold.lock();
        if (failed != 0 && error == 0) error = failed;
        spare.push_back(std::move(head));
        room.notify_one();
      }
      writing = false;
    }
  }

  // Hands the filled block to the threads and takes an empty one.
  void handOn() {
    std::unique_lock<std::mutex> hold(lock);
    room.wait(hold, [this] { return queue.size() < queueLimit; });
    std::unique_ptr<Job> job;
    if (!spare.empty()) {
      job = std::move(spare.back());
      spare.pop_back();
    } else {
      job = std::make_unique<Job>();
      job->text.reserve(blockSize);
    }
    std::swap(job->text, filling);
    queue.push_back(std::move(job));
    work.notify_one();
  }
};

CompressWriter::CompressWriter(OutputCompression kind, int level, int fd, std::uint32_t threads)
    : state_(std::make_unique<State>(kind, level, fd, threads)) {}

CompressWriter::~CompressWriter() { finish(); }

int CompressWriter::take(std::span<const char> bytes) {
  State& s = *state_;
  const std::size_t size = s.blockSize;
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
    s.work.notify_all();
  }
  for (std::thread& thread : s.threads) thread.join();
  // Every block is written now (the thread that wrote last found no block
  // left undone); the end of the stream follows them.
  std::string packed;
  s.compressors.front()->finish(packed);
  const int failed = s.error == 0 ? writeAll(s.fd, packed) : 0;
  if (failed != 0) s.error = failed;
  s.answer = s.error;
  return s.error;
}
