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

std::string bases(std::size_t n) {
  std::mt19937 random(3);
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i % 61 == 60) ? '\n' : "ACGT"[random() & 3];
  return text;
}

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
  const std::string text = bases(300'000);
  for (int level : {0, 6}) {
    SCOPED_TRACE(level);
    const std::string packed = compressed(OutputCompression::bgzf, level, text);
    std::size_t at = 0, plain = 0, blocks = 0;
    while (at < packed.size()) {
      ASSERT_GE(packed.size() - at, 28u);
      const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(packed[at + k]); };
      ASSERT_EQ(byte(0), 0x1f);
      ASSERT_EQ(byte(1), 0x8b);
      ASSERT_EQ(byte(3), 4);  // an extra field
      ASSERT_EQ(byte(12), 'B');
      ASSERT_EQ(byte(13), 'C');
      const std::size_t size = (byte(16) | byte(17) << 8) + 1u;
      ASSERT_LE(size, 65536u);
      ASSERT_LE(at + size, packed.size());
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
    EXPECT_EQ(blocks, (text.size() + 0xfeff) / 0xff00 + 1);  // and the empty end block
    EXPECT_EQ(packed.substr(packed.size() - 28, 18), std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0", 18));
  }
}

class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/compress_writer_test.XXXXXX";
    fd_ = ::mkstemp(name);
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
      CharWriter out(stage);
      std::size_t at = 0, step = 1;
      while (at < text.size()) {
        const std::size_t n = std::min(step, text.size() - at);
        out.write(text.data() + at, n);
        at += n;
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
  CompressWriter stage(OutputCompression::zstd, 3, fd);
  const std::string text = randomBytes(3'000'000);
  stage.take(text);
  EXPECT_EQ(stage.finish(), ENOSPC);
  ::close(fd);
}

}  // namespace
