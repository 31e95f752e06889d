#include "core/decompress.h"

#include <bzlib.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <unistd.h>
// ZSTD_getFrameHeader, to say what window a refused frame asks for.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Sink = std::function<bool(std::span<const char>)>;

// Where a decoder says why it stopped; a null target drops the reason.
struct Why {
  std::string* text;
  bool operator()(std::string reason) const {
    if (text != nullptr && text->empty()) *text = std::move(reason);
    return false;
  }
};

// The reason of a read error on the compressed bytes.
std::string readError(const CharReader& in) { return std::strerror(in.error()); }

// Plain bytes are handed on in pieces of this size.
constexpr std::size_t kOutChunk = 1 << 18;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// gzip with ISA-L: each member's header is parsed and its CRC checked by the
// library; members follow one another (BGZF files are many small members).
// Zero bytes after the last member are ignored, as gzip itself does for
// files padded to a tape block. A header with any of the reserved flag bits
// set (RFC 1952, 2.3.1) is refused, as gzip -d refuses it: ISA-L does not
// look at them.
// Input is a CharReader, or a ChainedInput when BGZF decoding hands over
// half-way; sawMember says whether members came before (that changes what
// bytes that are not gzip are called).
template <class Input>
bool decodeGzipMembers(Input& in, const Sink& out, const Why& why, bool sawMember) {
  auto state = std::make_unique<inflate_state>();
  std::vector<char> buf(kOutChunk);
  enum class Place { beforeMember, inMember, zeroTail } place = Place::beforeMember;
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) break;
    if (place == Place::beforeMember && sawMember && w[0] == '\0') place = Place::zeroTail;
    if (place == Place::zeroTail) {
      if (std::any_of(w.begin(), w.end(), [](char c) { return c != '\0'; }))
        return why("garbage after the gzip data");
      in.advance(w.size());
      continue;
    }
    if (place == Place::beforeMember) {
      // Magic, method and flags: what gzip -d checks before it decodes.
      std::string_view head = in.lookahead(4);
      if (head.size() >= 2 && (head[0] != '\x1f' || head[1] != '\x8b'))
        return why(sawMember ? "garbage after the gzip data" : "not gzip data");
      if (head.size() >= 3 && head[2] != '\x08') return why("the gzip data uses an unknown method");
      if (head.size() >= 4 && (static_cast<unsigned char>(head[3]) & 0xe0) != 0)
        return why("the gzip header has reserved flag bits set");
      // ISA-L can lose its place in an extra field that one call sees only
      // part of (it read the field again after the cut), so the fixed header
      // and the extra field (BGZF's "BC") come in one window.
      if (head.size() >= 4 && (static_cast<unsigned char>(head[3]) & 0x04) != 0) {
        std::string_view fixed = in.lookahead(12);
        if (fixed.size() == 12)
          in.lookahead(12 + (static_cast<unsigned char>(fixed[10]) | static_cast<unsigned char>(fixed[11]) << 8));
      }
      isal_inflate_reset(state.get());
      state->crc_flag = ISAL_GZIP;
      place = Place::inMember;
      w = in.window();
    }
    state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(w.data()));
    state->avail_in = static_cast<std::uint32_t>(w.size());
    for (;;) {
      state->next_out = reinterpret_cast<std::uint8_t*>(buf.data());
      state->avail_out = static_cast<std::uint32_t>(buf.size());
      int status = isal_inflate(state.get());
      if (status == ISAL_INVALID_WRAPPER)
        return why(sawMember ? "garbage after the gzip data" : "not gzip data");
      if (status == ISAL_UNSUPPORTED_METHOD) return why("the gzip data uses an unknown method");
      if (status == ISAL_INCORRECT_CHECKSUM) return why("the gzip checksum does not match");
      if (status != ISAL_DECOMP_OK) return why("the gzip data is corrupt");
      std::size_t produced = buf.size() - state->avail_out;
      if (produced > 0 && !out({buf.data(), produced})) return why("the plain bytes were not taken");
      if (state->block_state == ISAL_BLOCK_FINISH) {
        place = Place::beforeMember;
        sawMember = true;
        break;
      }
      if (state->avail_in == 0 && state->avail_out > 0) break;
    }
    in.advance(w.size() - state->avail_in);
  }
  if (in.error() != 0) return why(std::strerror(in.error()));
  if (!sawMember && place == Place::beforeMember) return why("not gzip data (the input is empty)");
  if (place == Place::inMember) return why("the gzip data is cut short");
  return true;
}

bool decodeGzip(CharReader& in, const Sink& out, const Why& why) { return decodeGzipMembers(in, out, why, false); }

// Bytes held in memory and then the rest of a reader, read as one input: what
// BGZF decoding had taken from the reader but not decoded itself, given back.
class ChainedInput {
 public:
  ChainedInput(std::string head, CharReader& rest) : head_(std::move(head)), rest_(rest) {}
  std::span<const char> window() {
    if (at_ < head_.size()) return {head_.data() + at_, head_.size() - at_};
    return rest_.window();
  }
  // n is at most the size of the last window.
  void advance(std::size_t n) {
    if (at_ < head_.size()) {
      at_ += n;
    } else {
      rest_.advance(n);
    }
  }
  // As CharReader's: the next window then holds the n bytes, so bytes
  // across the seam are moved from the reader to the held bytes.
  std::string_view lookahead(std::size_t n) {
    if (at_ >= head_.size()) return rest_.lookahead(n);
    if (head_.size() - at_ < n) {
      head_.erase(0, at_);
      at_ = 0;
      std::string_view more = rest_.lookahead(n - head_.size());
      head_.append(more);
      rest_.advance(more.size());
    }
    return std::string_view(head_).substr(at_, n);
  }
  int error() const { return rest_.error(); }

 private:
  std::string head_;
  std::size_t at_ = 0;
  CharReader& rest_;
};

// ---- BGZF on several threads -----------------------------------------------
//
// A BGZF file is gzip members of at most 64 KiB, each telling its own size in
// the "BC" extra field, so the members can be cut apart before they are
// decoded and decoded side by side. The decoding thread cuts them into jobs
// of a few members, threads of their own decode the jobs (libdeflate, with
// the member's CRC32 and ISIZE checked), and the decoding thread hands the
// plain bytes on in order. Any member that is not plainly sound BGZF (another
// header, a size that does not fit, data that does not decode to exactly its
// ISIZE and CRC, the input cut short, bytes after the last member) is left
// to the one-thread decoder from that member on, with every byte after it:
// what it hands on and why it stops are then those of a one-thread run.

constexpr std::size_t kBgzfHeader = 18;
constexpr std::size_t kBgzfTrailer = 8;
constexpr std::size_t kBgzfMaxPlain = 1 << 16;
constexpr std::size_t kMembersPerJob = 8;
constexpr std::size_t kJobsPerThread = 2;

std::uint32_t little32(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The size of the BGZF member whose first bytes (kBgzfHeader of them) are
// head: a gzip header with only the extra field, the field just "BC" and its
// two bytes; none for anything else.
std::optional<std::size_t> bgzfMemberSize(std::string_view head) {
  using namespace std::string_view_literals;
  if (head.size() < kBgzfHeader || head.substr(0, 4) != "\x1f\x8b\x08\x04"sv) return std::nullopt;
  if (head.substr(10, 6) != "\x06\x00" "BC\x02\x00"sv) return std::nullopt;
  const std::size_t size = (static_cast<unsigned char>(head[16]) | static_cast<unsigned char>(head[17]) << 8) + 1u;
  if (size < kBgzfHeader + kBgzfTrailer + 2) return std::nullopt;
  return size;
}

struct BgzfJob {
  std::string packed;               // whole members, one after another
  std::vector<std::size_t> starts;  // where each member starts in packed
  std::string plain;                // the plain bytes of the members decoded soundly
  std::size_t sound = 0;            // how many members those are, from the first
  bool done = false;
};

// Decodes the members of job in order, up to the first that is not sound.
void decodeBgzfJob(libdeflate_decompressor* inflater, BgzfJob& job) {
  job.plain.clear();
  job.sound = 0;
  for (std::size_t k = 0; k < job.starts.size(); ++k) {
    const std::size_t begin = job.starts[k];
    const std::size_t end = k + 1 < job.starts.size() ? job.starts[k + 1] : job.packed.size();
    const char* member = job.packed.data() + begin;
    const std::size_t dataSize = end - begin - kBgzfHeader - kBgzfTrailer;
    const std::uint32_t crc = little32(member + kBgzfHeader + dataSize);
    const std::uint32_t isize = little32(member + kBgzfHeader + dataSize + 4);
    if (isize > kBgzfMaxPlain) return;
    const std::size_t at = job.plain.size();
    job.plain.resize(at + isize);
    std::size_t used = 0, made = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        inflater, member + kBgzfHeader, dataSize, job.plain.data() + at, isize, &used, &made);
    if (result != LIBDEFLATE_SUCCESS || used != dataSize || made != isize ||
        libdeflate_crc32(0, job.plain.data() + at, isize) != crc) {
      job.plain.resize(at);
      return;
    }
    ++job.sound;
  }
}

// The threads that decode jobs, and the jobs in the order of the input.
class BgzfPool {
 public:
  explicit BgzfPool(std::uint32_t threads) : wanted_(threads) {}
  ~BgzfPool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    for (libdeflate_decompressor* inflater : inflaters_) libdeflate_free_decompressor(inflater);
  }

  // Starts the threads, on the first job. False when none could start (the
  // one-thread decoder then does all the work).
  bool start() {
    if (started_) return !threads_.empty();
    started_ = true;
    for (std::uint32_t k = 0; k < wanted_; ++k) {
      libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
      if (inflater == nullptr) break;
      try {
        threads_.emplace_back([this, inflater] { decodeJobs(inflater); });
      } catch (const std::system_error&) {
        libdeflate_free_decompressor(inflater);
        break;
      }
      inflaters_.push_back(inflater);
    }
    return !threads_.empty();
  }

  bool full() {
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size() >= kJobsPerThread * threads_.size() + 1;
  }
  bool empty() {
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.empty();
  }
  void push(std::unique_ptr<BgzfJob> job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(std::move(job));
    }
    work_.notify_one();
  }
  // The oldest job once it is decoded; none when there is none.
  std::unique_ptr<BgzfJob> front() {
    std::unique_lock<std::mutex> hold(lock_);
    if (queue_.empty()) return nullptr;
    done_.wait(hold, [this] { return queue_.front()->done; });
    std::unique_ptr<BgzfJob> job = std::move(queue_.front());
    queue_.pop_front();
    --taken_;
    return job;
  }
  // Whether the oldest job is decoded (and so front() would not wait).
  bool frontDone() {
    std::lock_guard<std::mutex> hold(lock_);
    return !queue_.empty() && queue_.front()->done;
  }

 private:
  void decodeJobs(libdeflate_decompressor* inflater) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      work_.wait(hold, [this] { return taken_ < queue_.size() || ending_; });
      if (taken_ == queue_.size()) return;
      BgzfJob& job = *queue_[taken_++];
      hold.unlock();
      decodeBgzfJob(inflater, job);
      hold.lock();
      job.done = true;
      done_.notify_one();
    }
  }

  std::uint32_t wanted_;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::vector<libdeflate_decompressor*> inflaters_;
  std::mutex lock_;
  std::condition_variable work_;  // a job to decode, or the end
  std::condition_variable done_;  // a job was decoded
  // Jobs in input order; those before taken_ are with a thread or decoded.
  std::deque<std::unique_ptr<BgzfJob>> queue_;
  std::size_t taken_ = 0;
  bool ending_ = false;
};

bool decodeBgzf(CharReader& in, const Sink& out, const Why& why, std::uint32_t threads) {
  BgzfPool pool(threads);
  bool reading = true;     // members are still cut from in
  bool sawMember = false;  // members were handed on
  std::string rest;        // bytes taken from in that the one-thread decoder gets
  std::vector<std::unique_ptr<BgzfJob>> spare;
  for (;;) {
    // Hand on what is decoded at the front first; cut more while there is
    // room; wait for the front when there is none or nothing more to cut.
    if (pool.empty() || (reading && !pool.full() && !pool.frontDone())) {
      if (!reading) break;
      std::unique_ptr<BgzfJob> job;
      if (!spare.empty()) {
        job = std::move(spare.back());
        spare.pop_back();
      } else {
        job = std::make_unique<BgzfJob>();
      }
      job->packed.clear();
      job->starts.clear();
      job->done = false;
      while (job->starts.size() < kMembersPerJob) {
        std::optional<std::size_t> size = bgzfMemberSize(in.lookahead(kBgzfHeader));
        if (!size) break;
        std::string_view member = in.lookahead(*size);
        if (member.size() < *size) break;
        job->starts.push_back(job->packed.size());
        job->packed.append(member);
        in.advance(*size);
      }
      if (job->starts.size() < kMembersPerJob) reading = false;
      if (job->starts.empty() || !pool.start()) {
        rest = std::move(job->packed);
        reading = false;
        continue;
      }
      pool.push(std::move(job));
      continue;
    }
    std::unique_ptr<BgzfJob> job = pool.front();
    if (!job->plain.empty() && !out({job->plain.data(), job->plain.size()}))
      return why("the plain bytes were not taken");
    sawMember = sawMember || job->sound > 0;
    if (job->sound < job->starts.size()) {
      // This member and all after it go to the one-thread decoder.
      rest.assign(job->packed, job->starts[job->sound]);
      for (std::unique_ptr<BgzfJob> later; (later = pool.front());) rest.append(later->packed);
      reading = false;
      break;
    }
    spare.push_back(std::move(job));
  }
  ChainedInput remaining(std::move(rest), in);
  return decodeGzipMembers(remaining, out, why, sawMember);
}

// bzip2 with libbz2: one stream after another; anything else after a stream
// is an error (a second stream cut short looks like that).
bool decodeBzip2(CharReader& in, const Sink& out, const Why& why) {
  struct Stream {
    bz_stream s{};
    bool open = false;
    ~Stream() {
      if (open) BZ2_bzDecompressEnd(&s);
    }
  } stream;
  std::vector<char> buf(kOutChunk);
  bool sawStream = false;
  for (std::span<const char> w; !(w = in.window()).empty();) {
    if (!stream.open) {
      stream.s = bz_stream{};
      if (BZ2_bzDecompressInit(&stream.s, 0, 0) != BZ_OK) return why(std::strerror(ENOMEM));
      stream.open = true;
    }
    stream.s.next_in = const_cast<char*>(w.data());
    stream.s.avail_in = static_cast<unsigned>(w.size());
    for (;;) {
      stream.s.next_out = buf.data();
      stream.s.avail_out = static_cast<unsigned>(buf.size());
      int status = BZ2_bzDecompress(&stream.s);
      if (status == BZ_MEM_ERROR) return why(std::strerror(ENOMEM));
      if (status == BZ_DATA_ERROR_MAGIC)
        return why(sawStream ? "garbage after the bzip2 data" : "not bzip2 data");
      if (status != BZ_OK && status != BZ_STREAM_END) return why("the bzip2 data is corrupt");
      std::size_t produced = buf.size() - stream.s.avail_out;
      if (produced > 0 && !out({buf.data(), produced})) return why("the plain bytes were not taken");
      if (status == BZ_STREAM_END) {
        BZ2_bzDecompressEnd(&stream.s);
        stream.open = false;
        sawStream = true;
        break;
      }
      if (stream.s.avail_in == 0 && stream.s.avail_out > 0) break;
    }
    in.advance(w.size() - stream.s.avail_in);
  }
  if (in.error() != 0) return why(readError(in));
  if (!sawStream && !stream.open) return why("not bzip2 data (the input is empty)");
  if (stream.open) return why("the bzip2 data is cut short");
  return true;
}

// What liblzma's answer means, for a message.
std::string xzTrouble(lzma_ret status) {
  switch (status) {
    case LZMA_MEM_ERROR: return std::strerror(ENOMEM);
    case LZMA_FORMAT_ERROR: return "not xz data";
    case LZMA_OPTIONS_ERROR: return "the xz data uses options this decoder does not know";
    case LZMA_BUF_ERROR: return "the xz data is cut short";
    default: return "the xz data is corrupt";
  }
}

// xz with liblzma: LZMA_CONCATENATED reads streams one after another and the
// padding between them, and reports the end only when told the input ended.
bool decodeXz(CharReader& in, const Sink& out, const Why& why) {
  struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&s); }
  } stream;
  if (lzma_ret status = lzma_stream_decoder(&stream.s, UINT64_MAX, LZMA_CONCATENATED); status != LZMA_OK)
    return why(xzTrouble(status));
  std::vector<char> buf(kOutChunk);
  for (;;) {
    std::span<const char> w = in.window();
    if (in.error() != 0) return why(readError(in));
    lzma_action action = w.empty() ? LZMA_FINISH : LZMA_RUN;
    stream.s.next_in = reinterpret_cast<const std::uint8_t*>(w.data());
    stream.s.avail_in = w.size();
    for (;;) {
      stream.s.next_out = reinterpret_cast<std::uint8_t*>(buf.data());
      stream.s.avail_out = buf.size();
      lzma_ret status = lzma_code(&stream.s, action);
      if (status != LZMA_OK && status != LZMA_STREAM_END) return why(xzTrouble(status));
      std::size_t produced = buf.size() - stream.s.avail_out;
      if (produced > 0 && !out({buf.data(), produced})) return why("the plain bytes were not taken");
      if (status == LZMA_STREAM_END) return true;
      if (stream.s.avail_in == 0 && stream.s.avail_out > 0 && action == LZMA_RUN) break;
    }
    in.advance(w.size());
  }
}

// "2 GiB", "256 MiB", "8 KiB": a window size, as powers of two are.
std::string windowText(unsigned long long bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (unit < 4 && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

// What libzstd's error means, for a message; frame is the start of the frame
// it was decoding, where known, to tell the window that frame asks for.
std::string zstdTrouble(std::size_t code, std::span<const char> frame) {
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_frameParameter_windowTooLarge: {
      ZSTD_frameHeader header{};
      if (!frame.empty() && ZSTD_getFrameHeader(&header, frame.data(), frame.size()) == 0)
        return "the frame needs a " + windowText(header.windowSize) + " window";
      return "the frame needs a window larger than " + windowText(1ull << ZSTD_WINDOWLOG_LIMIT_DEFAULT);
    }
    case ZSTD_error_prefix_unknown: return "not zstd data";
    case ZSTD_error_checksum_wrong: return "the zstd checksum does not match";
    case ZSTD_error_memory_allocation: return std::strerror(ENOMEM);
    default: return "the zstd data is corrupt";
  }
}

// zstd with libzstd: frames follow one another in one context; a return of 0
// means the frame just ended and all its bytes are out. Skippable frames
// (pzstd starts with one) are read over by the library.
bool decodeZstd(CharReader& in, const Sink& out, const Why& why) {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return why(std::strerror(ENOMEM));
  std::vector<char> buf(kOutChunk);
  std::size_t hint = 1;  // nonzero: inside a frame, or no frame yet
  bool sawBytes = false;
  for (std::span<const char> w; !(w = in.window()).empty();) {
    ZSTD_inBuffer input{w.data(), w.size(), 0};
    // Where the frame being decoded starts in this window, when it does.
    std::optional<std::size_t> frameStart;
    if (hint == 0 || !sawBytes) frameStart = 0;
    sawBytes = true;
    for (bool full = false; input.pos < input.size || full;) {
      ZSTD_outBuffer output{buf.data(), buf.size(), 0};
      if (hint == 0) frameStart = input.pos;
      hint = ZSTD_decompressStream(context.get(), &output, &input);
      if (ZSTD_isError(hint)) {
        std::span<const char> frame;
        if (frameStart) frame = w.subspan(*frameStart);
        return why(zstdTrouble(hint, frame));
      }
      if (output.pos > 0 && !out({buf.data(), output.pos})) return why("the plain bytes were not taken");
      full = output.pos == output.size;
    }
    in.advance(w.size());
  }
  if (in.error() != 0) return why(readError(in));
  if (!sawBytes) return why("not zstd data (the input is empty)");
  if (hint != 0) return why("the zstd data is cut short");
  return true;
}

// compress (.Z): LZW codes of 9 up to 16 bits, least significant bit first,
// as ncompress writes them. The header is 0x1f 0x9d and a byte with the
// largest code width and the block-mode flag; in block mode code 256 clears
// the table. Codes come in groups of eight (as many bytes as the code width):
// when the width grows, or the table is cleared, the rest of the group is
// skipped, as the compressor skipped it. The format has no end mark and no
// check, so a file cut between two codes cannot be told from a whole one.
bool decodeCompress(CharReader& in, const Sink& out, const Why& why) {
  std::string_view head = in.lookahead(3);
  if (in.error() != 0) return why(readError(in));
  if (head.size() < 2 || head[0] != '\x1f' || head[1] != '\x9d') return why("not .Z data");
  if (head.size() < 3) return why("the .Z data is cut short");
  const unsigned flags = static_cast<unsigned char>(head[2]);
  const unsigned maxBits = flags & 0x1f;
  const bool blockMode = (flags & 0x80) != 0;
  if (maxBits < 9 || maxBits > 16) return why("the .Z data uses codes of " + std::to_string(maxBits) + " bits");
  in.advance(3);

  constexpr unsigned kClear = 256;
  const std::uint32_t maxMaxCode = 1u << maxBits;
  std::vector<std::uint16_t> prefix(1u << 16);
  std::vector<std::uint8_t> suffix(1u << 16);
  for (unsigned c = 0; c < 256; ++c) suffix[c] = static_cast<std::uint8_t>(c);
  std::vector<std::uint8_t> stack(1u << 16);
  std::vector<char> buf;
  buf.reserve(kOutChunk + (1u << 16));

  unsigned bits = 9;
  std::uint32_t maxCode = (1u << bits) - 1;
  std::uint32_t freeEntry = blockMode ? 257 : 256;
  std::int64_t oldCode = -1;
  unsigned finalChar = 0;
  // The bit reader: bits not yet taken, and how many codes of this width
  // were taken since the group began.
  std::uint64_t bitBuffer = 0;
  unsigned bitCount = 0;
  unsigned inGroup = 0;
  auto skipRestOfGroup = [&] {
    // The group holds eight codes; the unread codes of it are padding.
    if (inGroup == 0) return true;
    std::uint64_t skip = static_cast<std::uint64_t>(8 - inGroup) * bits;
    inGroup = 0;
    while (skip > 0) {
      if (bitCount == 0) {
        std::span<const char> w = in.window();
        if (w.empty()) return false;
        bitBuffer = static_cast<unsigned char>(w[0]);
        bitCount = 8;
        in.advance(1);
      }
      unsigned take = skip < bitCount ? static_cast<unsigned>(skip) : bitCount;
      bitBuffer >>= take;
      bitCount -= take;
      skip -= take;
    }
    return true;
  };
  for (;;) {
    if (freeEntry > maxCode) {
      if (!skipRestOfGroup()) break;
      ++bits;
      maxCode = bits == maxBits ? maxMaxCode : (1u << bits) - 1;
    }
    // One code; the input may end only between codes.
    while (bitCount < bits) {
      std::span<const char> w = in.window();
      if (w.empty()) break;
      bitBuffer |= static_cast<std::uint64_t>(static_cast<unsigned char>(w[0])) << bitCount;
      bitCount += 8;
      in.advance(1);
    }
    if (bitCount < bits) break;
    const std::uint32_t code = static_cast<std::uint32_t>(bitBuffer & ((1u << bits) - 1));
    bitBuffer >>= bits;
    bitCount -= bits;
    inGroup = (inGroup + 1) % 8;
    if (oldCode < 0) {
      if (code >= 256) return why("the .Z data is corrupt");
      oldCode = code;
      finalChar = code;
      buf.push_back(static_cast<char>(code));
      continue;
    }
    if (code == kClear && blockMode) {
      std::fill(prefix.begin(), prefix.begin() + 256, 0);
      freeEntry = 256;
      if (!skipRestOfGroup()) break;
      bits = 9;
      maxCode = (1u << bits) - 1;
      continue;
    }
    const std::uint32_t inCode = code;
    std::size_t top = stack.size();
    std::uint32_t at = code;
    if (at >= freeEntry) {
      if (at > freeEntry) return why("the .Z data is corrupt");
      stack[--top] = static_cast<std::uint8_t>(finalChar);  // the code being defined: KwKwK
      at = static_cast<std::uint32_t>(oldCode);
    }
    while (at >= 256) {
      if (top == 0) return why("the .Z data is corrupt");
      stack[--top] = suffix[at];
      at = prefix[at];
    }
    finalChar = suffix[at];
    stack[--top] = static_cast<std::uint8_t>(finalChar);
    buf.insert(buf.end(), stack.begin() + static_cast<std::ptrdiff_t>(top), stack.end());
    if (freeEntry < maxMaxCode) {
      prefix[freeEntry] = static_cast<std::uint16_t>(oldCode);
      suffix[freeEntry] = static_cast<std::uint8_t>(finalChar);
      ++freeEntry;
    }
    oldCode = inCode;
    if (buf.size() >= kOutChunk) {
      if (!out({buf.data(), buf.size()})) return why("the plain bytes were not taken");
      buf.clear();
    }
  }
  if (in.error() != 0) return why(readError(in));
  if (!buf.empty() && !out({buf.data(), buf.size()})) return why("the plain bytes were not taken");
  return true;
}

bool writeAll(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Compression compressionAtStart(int fd) {
  char head[kMagicBytes];
  ssize_t n;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  return compressionByMagic(std::string_view(head, n > 0 ? static_cast<std::size_t>(n) : 0));
}

Compression compressionByMagic(std::string_view head) {
  using namespace std::string_view_literals;
  if (startsWith(head, "\x1f\x8b"sv)) return Compression::gzip;
  if (startsWith(head, "\xfd" "7zXZ\0"sv)) return Compression::xz;
  if (startsWith(head, "\x28\xb5\x2f\xfd"sv)) return Compression::zstd;
  // A skippable frame (magic 0x184D2A50 to 0x184D2A5F), as pzstd writes first.
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 &&
      head.substr(1, 3) == "\x2a\x4d\x18"sv)
    return Compression::zstd;
  if (startsWith(head, "\x1f\x9d"sv)) return Compression::compress;
  if (head.size() >= 10 && startsWith(head, "BZh"sv) && head[3] >= '1' && head[3] <= '9') {
    std::string_view block = head.substr(4, 6);
    if (block == "\x31\x41\x59\x26\x53\x59"sv || block == "\x17\x72\x45\x38\x50\x90"sv)
      return Compression::bzip2;
  }
  return Compression::none;
}

bool mayGrowIntoMagic(std::string_view head) {
  using namespace std::string_view_literals;
  // The longest magic of each kind; bzip2's block size digit stands as '1',
  // the last four bits of a skippable zstd frame's magic as 0.
  static constexpr std::string_view kStarts[] = {
      "\x1f\x8b"sv, "\x1f\x9d"sv, "\xfd" "7zXZ\0"sv, "\x28\xb5\x2f\xfd"sv, "\x50\x2a\x4d\x18"sv,
      "BZh1\x31\x41\x59\x26\x53\x59"sv, "BZh1\x17\x72\x45\x38\x50\x90"sv};
  if (head.size() >= kMagicBytes) return false;
  std::string text(head);
  if (text.size() > 3 && startsWith(text, "BZh") && text[3] >= '1' && text[3] <= '9') text[3] = '1';
  if (!text.empty() && (static_cast<unsigned char>(text[0]) & 0xf0) == 0x50) text[0] = '\x50';
  for (std::string_view start : kStarts)
    if (text.size() < start.size() && startsWith(start, text)) return true;
  return false;
}

Compression compressionByName(std::string_view name) {
  struct Suffix {
    std::string_view text;
    Compression kind;
  };
  static constexpr Suffix kSuffixes[] = {
      {".gz", Compression::gzip}, {".bz2", Compression::bzip2}, {".xz", Compression::xz},
      {".zst", Compression::zstd}, {".Z", Compression::compress},
  };
  for (const Suffix& suffix : kSuffixes)
    if (endsWith(name, suffix.text)) return suffix.kind;
  return Compression::none;
}

bool decodeStream(Compression kind, CharReader& in, const Sink& out, std::string* why, std::uint32_t threads) {
  const Why reason{why};
  switch (kind) {
    case Compression::gzip:
      return threads > 1 ? decodeBgzf(in, out, reason, threads) : decodeGzip(in, out, reason);
    case Compression::bzip2:
      return decodeBzip2(in, out, reason);
    case Compression::xz:
      return decodeXz(in, out, reason);
    case Compression::zstd:
      return decodeZstd(in, out, reason);
    case Compression::compress:
      return decodeCompress(in, out, reason);
    case Compression::none:
      break;
  }
  return reason("not compressed");
}

struct DecodingPipe::State {
  int readFd = -1;
  std::optional<CharReader> reader;
  std::thread thread;
  // Written by the thread, read after it is joined.
  bool decoded = false;
  std::string why;
  std::atomic<std::uint64_t> taken{0};  // compressed bytes the thread has taken so far
  std::optional<bool> answer;
  std::string failure;
};

DecodingPipe::DecodingPipe(Compression kind, CharReader& in, std::uint32_t threads)
    : state_(std::make_unique<State>()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    state_->why = std::string("cannot make a pipe for decoding: ") + std::strerror(errno);
    state_->reader.emplace(CharReader::fromString(""));
    return;
  }
  // A larger pipe lets the decoder run further ahead of the parser; where the
  // system refuses, the default size serves.
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  state_->readFd = fds[0];
  state_->reader.emplace(fds[0]);
  State* state = state_.get();
  int writeFd = fds[1];
  try {
    state_->thread = std::thread([state, kind, &in, writeFd, threads] {
      // The reader may close its end early (a read error on it): a write
      // then fails with EPIPE instead of raising SIGPIPE, which would end
      // the process before it could say why. The signal a write raises goes
      // to the writing thread, so blocking it here is enough.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      state->decoded = decodeStream(kind, in, [state, &in, writeFd](std::span<const char> bytes) {
        state->taken.store(in.bytesTaken(), std::memory_order_relaxed);
        return writeAll(writeFd, bytes);
      }, &state->why, threads);
      state->taken.store(in.bytesTaken(), std::memory_order_relaxed);
      ::close(writeFd);
    });
  } catch (const std::system_error& e) {
    state_->why = std::string("cannot start a decoding thread: ") + std::strerror(e.code().value());
    ::close(writeFd);  // the reader then finds an empty input, and finish() says false
  }
}

DecodingPipe::~DecodingPipe() {
  if (!state_) return;
  finish();
  if (state_->readFd >= 0) ::close(state_->readFd);
}

CharReader& DecodingPipe::reader() { return *state_->reader; }

std::uint64_t DecodingPipe::bytesTaken() const { return state_->taken.load(std::memory_order_relaxed); }

bool DecodingPipe::finish() {
  State& s = *state_;
  if (s.answer) return *s.answer;
  // The thread ends only once its last bytes are in the pipe, so read on to
  // the end; this also tells a stream that is cut short after the point
  // where the caller stopped. A read that fails ends that: the read end is
  // then closed before the thread is waited for, so a thread blocked on a
  // full pipe fails its write and ends. Otherwise the read end stays open to
  // the end, so the reader finds the end of the input there for good.
  CharReader& r = *s.reader;
  for (std::span<const char> w; !(w = r.window()).empty();) r.advance(w.size());
  if (r.error() != 0 && s.readFd >= 0) {
    ::close(s.readFd);
    s.readFd = -1;
  }
  if (s.thread.joinable()) s.thread.join();
  s.answer = s.decoded && r.error() == 0;
  if (r.error() != 0) {
    s.failure = std::strerror(r.error());
  } else if (!s.decoded) {
    s.failure = s.why.empty() ? "the compressed data is corrupt" : s.why;
  }
  return *s.answer;
}

const std::string& DecodingPipe::failure() const { return state_->failure; }
