/*
 * Compresses texts and decodes them again to check both layers of compressed output. compressed()
 * drives a BlockCompressor directly, block by block; throughStage() sends the same text through a
 * CompressWriter and its threads into a TempFile. decoded() turns either result back into text,
 * and for BGZF the two are also compared byte for byte. The texts come from generators with fixed
 * seeds, so such comparisons see the same input on each run.
 */
#include "core/compress_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/decompress.h"

namespace {

// BGZF maps to gzip because its blocks are ordinary gzip members, one after another.
Compression decoderOf(OutputCompression kind) {
  switch (kind) {
    case OutputCompression::bgzf: return Compression::gzip;
    case OutputCompression::bzip2: return Compression::bzip2;
    case OutputCompression::xz: return Compression::xz;
    case OutputCompression::zstd: return Compression::zstd;
    case OutputCompression::none: break;
  }
  return Compression::none;
}

// The plain bytes of a compressed stream, through the program's own decoder;
// "<invalid>" when it does not take them.
std::string decoded(OutputCompression kind, const std::string& packed) {
  CharReader in = CharReader::fromString(packed);
  std::string plain;
  bool ok = decodeStream(decoderOf(kind), in, [&plain](std::span<const char> bytes) {
    plain.append(bytes.data(), bytes.size());
    return true;
  });
  return ok ? plain : "<invalid>";
}

std::string randomBytes(std::size_t n) {
  std::mt19937 random(7);
  std::string text(n, '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xff);
  return text;
}

// Lines of 60 bases and a newline, so the newline falls where i % 61 is 60. Four letters in random
// order shrink well, unlike randomBytes().
std::string bases(std::size_t n) {
  std::mt19937 random(3);
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i % 61 == 60) ? '\n' : "ACGT"[random() & 3];
  return text;
}

// Cuts text as CompressWriter does: full blocks, then a shorter last one. For BGZF, 200000 bytes
// give three blocks of 65280 and one of 4160. An empty text skips the loop, and finish() alone
// makes the stream.
std::string compressed(OutputCompression kind, int level, const std::string& text) {
  BlockCompressor compressor(kind, level);
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += compressor.blockSize())
    compressor.compress(std::string_view(text).substr(at, compressor.blockSize()), out);
  compressor.finish(out);
  return out;
}

TEST(CompressionForName, BySuffix) {
  const struct {
    const char* description;
    const char* name;
    OutputCompression want;
  } cases[] = {
      {"gzip is BGZF", "out.fa.gz", OutputCompression::bgzf},
      {"bgz", "out.bgz", OutputCompression::bgzf},
      {"bzip2", "dir/out.bz2", OutputCompression::bzip2},
      {"xz", "out.xz", OutputCompression::xz},
      {"zstd", "out.zst", OutputCompression::zstd},
      {"case matters", "out.GZ", OutputCompression::none},
      {"plain", "out.fa", OutputCompression::none},
      {"the suffix alone", ".gz", OutputCompression::bgzf},
      {"gz inside the name", "out.gz.txt", OutputCompression::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(compressionForName(c.name), c.want);
  }
}

TEST(BlockCompressor, EveryKindDecodesToItsInput) {
  const OutputCompression kinds[] = {OutputCompression::bgzf, OutputCompression::bzip2, OutputCompression::xz,
                                     OutputCompression::zstd};
  const struct {
    const char* description;
    std::string text;
  } cases[] = {
      {"nothing", ""},
      {"one line", ">s1\nACGT\n"},
      {"bases over several blocks", bases(1'200'000)},
      {"bytes that do not shrink", randomBytes(200'000)},
  };
  for (OutputCompression kind : kinds) {
    const LevelRange range = levelRange(kind);
    // For bzip2 the fallback is also the highest level, so level 9 runs twice.
    for (int level : {range.lowest, range.fallback, range.highest}) {
      if (kind == OutputCompression::xz && level == range.highest) continue;  // slow and no other path
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.description) + ", kind " + std::to_string(static_cast<int>(kind)) +
                     ", level " + std::to_string(level));
        EXPECT_EQ(decoded(kind, compressed(kind, level, c.text)), c.text);
      }
    }
  }
}

TEST(BlockCompressor, BgzfBlocksStandAloneAndEndWithTheEmptyBlock) {
  // 300000 bytes make four full blocks of 65280 and one of 38880, then the end block.
  const std::string text = bases(300'000);
  for (int level : {0, 6}) {
    SCOPED_TRACE(level);
    const std::string packed = compressed(OutputCompression::bgzf, level, text);
    std::size_t at = 0, plain = 0, blocks = 0;
    while (at < packed.size()) {
      // No member is shorter than 28 bytes (18 of header, at least 2 of data, 8 of trailer), so
      // the header bytes read below lie inside packed.
      ASSERT_GE(packed.size() - at, 28u);
      const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(packed[at + k]); };
      ASSERT_EQ(byte(0), 0x1f);
      ASSERT_EQ(byte(1), 0x8b);
      ASSERT_EQ(byte(3), 4);  // an extra field
      ASSERT_EQ(byte(12), 'B');
      ASSERT_EQ(byte(13), 'C');
      // The field holds the size less one: 0x1b and 0 in the end block give 27 + 1 = 28.
      const std::size_t size = (byte(16) | byte(17) << 8) + 1u;
      ASSERT_LE(size, 65536u);
      ASSERT_LE(at + size, packed.size());
      // The member's last four bytes are its text length, lowest byte first. The top byte is
      // widened before the shift, since as an int a value of 128 or more would turn negative.
      const std::size_t isize = byte(size - 4) | byte(size - 3) << 8 | byte(size - 2) << 16 |
                                static_cast<std::size_t>(byte(size - 1)) << 24;
      EXPECT_LE(isize, 0xff00u);
      // Each block on its own is a whole gzip member.
      EXPECT_EQ(decoded(OutputCompression::bgzf, packed.substr(at, size)), text.substr(plain, isize));
      plain += isize;
      at += size;
      ++blocks;
    }
    EXPECT_EQ(plain, text.size());
    // The division rounds up: (300000 + 65279) / 65280 is 5, and the end block makes 6.
    EXPECT_EQ(blocks, (text.size() + 0xfeff) / 0xff00 + 1);  // and the empty end block
    // The length is given because the header contains zero bytes, at which a plain C string would
    // stop.
    EXPECT_EQ(packed.substr(packed.size() - 28, 18), std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0", 18));
  }
}

// Owns a temporary file, closed and removed at the end of the scope. Declare it before the
// CompressWriter that uses it: destruction runs in reverse, and the writer's destructor may still
// write to the descriptor.
class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/compress_writer_test.XXXXXX";
    fd_ = ::mkstemp(name);
    // Copied only now, since mkstemp puts the real name in place of the X's.
    path_ = name;
  }
  ~TempFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  std::string contents() const {
    std::string out;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      // pread takes its own offset, so it reads from the start although the writes left the file
      // position at the end, and it does not move that position.
      ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

TEST(CompressWriter, TakesACharWritersBuffersInAnySizes) {
  const std::string text = bases(1'500'000);
  for (OutputCompression kind : {OutputCompression::bgzf, OutputCompression::zstd, OutputCompression::bzip2}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempFile file;
    CompressWriter stage(kind, levelRange(kind).fallback, file.fd());
    {
      // The inner scope ends the CharWriter before stage.finish(), after which the stage's threads
      // are gone and can take no more blocks.
      CharWriter out(stage);
      std::size_t at = 0, step = 1;
      while (at < text.size()) {
        const std::size_t n = std::min(step, text.size() - at);
        out.write(text.data() + at, n);
        at += n;
        // The steps run 1, 4, 13 and so on to 88573 and 265720, past the BGZF block of 65280 and
        // the 262144 of the others; the next, 797161, starts over at 1.
        step = step * 3 + 1;  // pieces both smaller and larger than a block
        if (step > 300'000) step = 1;
      }
      EXPECT_TRUE(out.flush());
    }
    EXPECT_EQ(stage.finish(), 0);
    EXPECT_EQ(stage.finish(), 0);  // the same answer again
    EXPECT_EQ(decoded(kind, file.contents()), text);
  }
}

TEST(CompressWriter, ReportsAFailedWrite) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  for (OutputCompression kind : {OutputCompression::zstd, OutputCompression::bgzf}) {
    for (std::uint32_t threads : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", threads " + std::to_string(threads));
      // Level 3 is valid for both kinds. One descriptor serves all rounds, as the stage does not
      // close it.
      CompressWriter stage(kind, 3, fd, threads);
      // More blocks than the queue holds: 46 for BGZF against 4 per thread. take() would wait
      // forever if blocks did not leave the queue after a failed write.
      const std::string text = randomBytes(3'000'000);
      stage.take(text);  // the first failure may come later, on a compressing thread
      EXPECT_EQ(stage.finish(), ENOSPC);
    }
  }
  ::close(fd);
}

// The whole stream written through the stage on `threads` threads, fed in
// pieces of uneven sizes.
std::string throughStage(OutputCompression kind, int level, std::uint32_t threads, const std::string& text) {
  TempFile file;
  CompressWriter stage(kind, level, file.fd(), threads);
  // The step goes 1, 6, 31, 156 up to 97656 and then wraps to 88275, so block borders fall at
  // varying places within the pieces.
  for (std::size_t at = 0, step = 1; at < text.size(); step = step * 5 % 200'003 + 1) {
    const std::size_t n = std::min(step, text.size() - at);
    EXPECT_EQ(stage.take(std::string_view(text).substr(at, n)), 0);
    at += n;
  }
  EXPECT_EQ(stage.finish(), 0);
  // The contents are copied before the locals are destroyed; the stage's destructor then calls
  // finish() again and only gets the stored answer.
  return file.contents();
}

// BGZF blocks are compressed apart: any count of threads writes the bytes
// of one (and so bgzip's). zstd and xz on several threads are cut into the
// library's parallel jobs: other bytes than one thread's, the same for any
// count above one, and the same text.
TEST(CompressWriter, ThreadCountsGiveTheSameStream) {
  const struct {
    const char* description;
    std::string text;
  } texts[] = {
      {"nothing", ""},
      {"less than a block", ">s1\nACGT\n"},
      {"bases over many blocks", bases(3'000'000)},
      {"bytes that do not shrink", randomBytes(400'000)},
  };
  const struct {
    OutputCompression kind;
    int level;
    // False means the bytes are not compared with one thread's, not that they must differ.
    bool sameBytesAsOneThread;
  } kinds[] = {
      {OutputCompression::bgzf, 0, true}, {OutputCompression::bgzf, 1, true}, {OutputCompression::bgzf, 6, true},
      {OutputCompression::bgzf, 9, true}, {OutputCompression::zstd, 3, false}, {OutputCompression::xz, 0, false},
      {OutputCompression::bzip2, 1, true},
  };
  for (const auto& k : kinds) {
    for (const auto& t : texts) {
      SCOPED_TRACE(std::string(t.description) + ", kind " + std::to_string(static_cast<int>(k.kind)) + ", level " +
                   std::to_string(k.level));
      const std::string one = throughStage(k.kind, k.level, 1, t.text);
      EXPECT_EQ(decoded(k.kind, one), t.text);
      if (k.kind == OutputCompression::bgzf) {
        // Ties the threaded path to the direct one: neither the uneven pieces nor the queue may
        // change where blocks are cut or their order.
        EXPECT_EQ(one, compressed(k.kind, k.level, t.text));
      }
      const std::string two = throughStage(k.kind, k.level, 2, t.text);
      const std::string eight = throughStage(k.kind, k.level, 8, t.text);
      EXPECT_EQ(decoded(k.kind, two), t.text);
      // Compared inside EXPECT_TRUE, so a mismatch does not print the whole binary streams.
      EXPECT_TRUE(two == eight);
      if (k.sameBytesAsOneThread) {
        EXPECT_TRUE(two == one);
      }
    }
  }
}

}  // namespace
