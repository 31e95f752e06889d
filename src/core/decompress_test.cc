#include "core/decompress.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/compress_writer.h"
#include "core/test_support.h"

namespace {

using namespace std::string_literals;

std::string bzipped(const std::string& text) {
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  unsigned size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 9, 0, 0) != BZ_OK)
    return {};
  out.resize(size);
  return out;
}

std::string xzipped(const std::string& text) {
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    return {};
  out.resize(size);
  return out;
}

std::string zstded(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);  // as the zstd program writes
  std::size_t size = ZSTD_compress2(c, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(size)) return {};
  out.resize(size);
  return out;
}

struct Format {
  const char* name;
  Compression kind;
  std::string (*pack)(const std::string&);
  bool flippedByteIsFound;  // the format checks the plain bytes
};

const Format kFormats[] = {
    {"gzip", Compression::gzip, gzipped, true},
    {"bzip2", Compression::bzip2, bzipped, true},
    {"xz", Compression::xz, xzipped, true},
    {"zstd", Compression::zstd, zstded, true},
};

// Sequence-like text of the given size that does not compress to nothing.
std::string sampleText(std::size_t size) {
  std::string text;
  text.reserve(size);
  unsigned state = 12345;
  std::size_t line = 0;
  while (text.size() < size) {
    if (line == 60) {
      text.push_back('\n');
      line = 0;
      continue;
    }
    state = state * 1103515245u + 12345u;
    text.push_back("ACGT"[(state >> 16) & 3]);
    ++line;
  }
  return text;
}

// A file holding bytes, read through a descriptor so the decoder sees the
// input in several windows.
struct TempFile {
  std::string path;
  int fd = -1;
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/decompress_testXXXXXX";
    fd = mkstemp(name);
    path = name;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
  }
  ~TempFile() {
    close(fd);
    unlink(path.c_str());
  }
};

struct Decoded {
  bool ok;
  std::string text;
};

Decoded decodeBytes(Compression kind, const std::string& bytes) {
  TempFile file(bytes);
  CharReader in(file.fd);
  Decoded result{false, {}};
  result.ok = decodeStream(kind, in, [&](std::span<const char> piece) {
    result.text.append(piece.data(), piece.size());
    return true;
  });
  return result;
}

TEST(Decompress, CompressionByMagic) {
  struct Case {
    const char* description;
    std::string head;
    Compression want;
  };
  const Case cases[] = {
      {"gzip", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"s, Compression::gzip},
      {"gzip magic alone", "\x1f\x8b"s, Compression::gzip},
      {"xz", "\xfd" "7zXZ\0\0\x04"s, Compression::xz},
      {"xz without its nul byte", "\xfd" "7zXZ"s, Compression::none},
      {"zstd", "\x28\xb5\x2f\xfd\x24"s, Compression::zstd},
      {"bzip2 with a first block", "BZh91AY&SY\x01"s, Compression::bzip2},
      {"bzip2 of nothing", "BZh9\x17\x72\x45\x38\x50\x90"s, Compression::bzip2},
      {"text that starts like bzip2", "BZh9ACGTACGT"s, Compression::none},
      {"bzip2 magic cut short", "BZh91AY"s, Compression::none},
      {"bzip2 without a block size", "BZhx1AY&SY"s, Compression::none},
      {"FASTA", ">seq1\nACGT\n"s, Compression::none},
      {"one byte of gzip", "\x1f"s, Compression::none},
      {"compress (.Z)", "\x1f\x9d\x90"s, Compression::compress},
      {"zstd after a skippable frame (pzstd)", "\x50\x2a\x4d\x18\x04\x00\x00\x00"s, Compression::zstd},
      {"the last skippable frame magic", "\x5f\x2a\x4d\x18"s, Compression::zstd},
      {"text that starts like a skippable frame", "P*M\n"s, Compression::none},
      {"empty", ""s, Compression::none},
  };
  for (const Case& c : cases) EXPECT_EQ(compressionByMagic(c.head), c.want) << c.description;
  for (const Format& f : kFormats)
    EXPECT_EQ(compressionByMagic(f.pack("ACGT\n").substr(0, kMagicBytes)), f.kind) << f.name;
}

TEST(Decompress, MayGrowIntoMagic) {
  struct Case {
    const char* description;
    std::string head;
    bool want;
  };
  const Case cases[] = {
      {"first byte of gzip", "\x1f"s, true},
      {"whole gzip magic", "\x1f\x8b"s, false},
      {"first byte of xz", "\xfd"s, true},
      {"xz so far", "\xfd" "7zX"s, true},
      {"first byte of zstd", "("s, true},
      {"first byte of a skippable zstd frame", "\x5a"s, true},
      {"text after a P", "P\n"s, false},
      {"first byte of compress", "\x1f"s, true},
      {"B could start bzip2", "B"s, true},
      {"bzip2 with its digit", "BZh9"s, true},
      {"bzip2 into its block magic", "BZh51AY&S"s, true},
      {"bzip2 letters, then text", "BZhA"s, false},
      {"FASTA", ">"s, false},
      {"tab", "x"s, false},
      {"nothing yet", ""s, true},
  };
  for (const Case& c : cases) EXPECT_EQ(mayGrowIntoMagic(c.head), c.want) << c.description;
}

TEST(Decompress, CompressionByName) {
  struct Case {
    const char* description;
    const char* name;
    Compression want;
  };
  const Case cases[] = {
      {"gzip", "reads.fa.gz", Compression::gzip},
      {"bzip2", "a.bz2", Compression::bzip2},
      {"xz", "dir.xz/a.xz", Compression::xz},
      {"zstd", "a.zst", Compression::zstd},
      {"compress", "a.Z", Compression::compress},
      {"case matters", "a.GZ", Compression::none},
      {"lower-case z is not compress", "a.z", Compression::none},
      {"suffix inside the name", "a.gz.fa", Compression::none},
      {"longer suffix", "a.gzip", Compression::none},
      {"plain", "a.fa", Compression::none},
      {"empty", "", Compression::none},
  };
  for (const Case& c : cases) EXPECT_EQ(compressionByName(c.name), c.want) << c.description;
}

// Each format: whole streams come back byte for byte, also when several
// follow one another; a stream cut short, junk after the magic or after the
// end, a changed byte and an empty input are failures, never short results.
TEST(Decompress, EachFormat) {
  const std::string text = sampleText(300000);  // several reading windows
  const std::string second = ">two\nACGT\n";
  for (const Format& f : kFormats) {
    const std::string whole = f.pack(text);
    ASSERT_FALSE(whole.empty()) << f.name;
    Decoded got = decodeBytes(f.kind, whole);
    EXPECT_TRUE(got.ok) << f.name;
    EXPECT_TRUE(got.text == text) << f.name << ": " << got.text.size() << " bytes";

    got = decodeBytes(f.kind, whole + f.pack(second) + f.pack(""));
    EXPECT_TRUE(got.ok) << f.name << ", several members";
    EXPECT_TRUE(got.text == text + second) << f.name << ", several members";

    struct Bad {
      const char* description;
      std::string bytes;
    };
    std::string flipped = whole;
    flipped[flipped.size() / 2] ^= 0x10;
    const Bad bad[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"last byte missing", whole.substr(0, whole.size() - 1)},
        {"second member cut short", whole + f.pack(second).substr(0, 12)},
        {"magic then junk", whole.substr(0, 6) + std::string(200, 'x')},
        {"junk after the end", whole + "junk"},
        {"a changed byte", flipped},
        {"empty", ""},
    };
    for (const Bad& b : bad) {
      got = decodeBytes(f.kind, b.bytes);
      EXPECT_FALSE(got.ok) << f.name << ", " << b.description;
    }
    EXPECT_FALSE(decodeBytes(f.kind, ">plain\nACGT\n").ok) << f.name << ", not compressed";
  }
}

TEST(Decompress, GzipIgnoresZeroPaddingAfterTheLastMember) {
  const std::string whole = gzipped("ACGT\n");
  Decoded got = decodeBytes(Compression::gzip, whole + std::string(512, '\0'));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.text, "ACGT\n");
  EXPECT_FALSE(decodeBytes(Compression::gzip, whole + std::string(8, '\0') + "x").ok);
  EXPECT_FALSE(decodeBytes(Compression::gzip, std::string(8, '\0')).ok);
}

TEST(Decompress, ASinkThatRefusesStopsDecoding) {
  const std::string text = sampleText(700000);  // several output chunks
  for (const Format& f : kFormats) {
    TempFile file(f.pack(text));
    CharReader in(file.fd);
    std::size_t calls = 0;
    EXPECT_FALSE(decodeStream(f.kind, in, [&](std::span<const char>) { return ++calls < 2; })) << f.name;
    EXPECT_EQ(calls, 2u) << f.name;
  }
}

TEST(Decompress, PlainInputIsNotDecoded) {
  CharReader in = CharReader::fromString("ACGT\n");
  std::string why;
  EXPECT_FALSE(decodeStream(Compression::none, in, [](std::span<const char>) { return true; }, &why));
  EXPECT_EQ(why, "not compressed");
}

// What each failure is called: the words after "Cannot read NAME: ".
TEST(Decompress, SaysWhyAStreamFails) {
  const std::string text = sampleText(5000);
  std::string reserved = gzipped(text);
  reserved[3] = static_cast<char>(reserved[3] | 0x80);
  std::string badCrc = gzipped(text);
  badCrc[badCrc.size() - 6] ^= 1;
  // A zstd frame header asking for a 2 GiB window (window descriptor 0xa8),
  // then an empty last block.
  const std::string hugeWindow = "\x28\xb5\x2f\xfd\x00\xa8\x01\x00\x00"s;
  struct Case {
    const char* description;
    Compression kind;
    std::string bytes;
    const char* want;
  };
  const Case cases[] = {
      {"gzip cut short", Compression::gzip, gzipped(text).substr(0, 100), "the gzip data is cut short"},
      {"gzip with a reserved flag bit", Compression::gzip, reserved, "the gzip header has reserved flag bits set"},
      {"gzip checksum", Compression::gzip, badCrc, "the gzip checksum does not match"},
      {"gzip then junk", Compression::gzip, gzipped(text) + "junk", "garbage after the gzip data"},
      {"not gzip", Compression::gzip, text, "not gzip data"},
      {"bzip2 cut short", Compression::bzip2, bzipped(text).substr(0, 100), "the bzip2 data is cut short"},
      {"xz cut short", Compression::xz, xzipped(text).substr(0, 100), "the xz data is cut short"},
      {"not xz", Compression::xz, text, "not xz data"},
      {"zstd cut short", Compression::zstd, zstded(text).substr(0, 100), "the zstd data is cut short"},
      {"zstd frame needing a 2 GiB window", Compression::zstd, hugeWindow, "the frame needs a 2 GiB window"},
      {"not zstd", Compression::zstd, text, "not zstd data"},
      {"not compress", Compression::compress, text, "not .Z data"},
      {"compress with codes of 20 bits", Compression::compress, "\x1f\x9d\x94\x41"s, "the .Z data uses codes of 20 bits"},
      {"compress with a code not yet defined", Compression::compress, "\x1f\x9d\x90\x41\xff\x03"s, "the .Z data is corrupt"},
  };
  for (const Case& c : cases) {
    TempFile file(c.bytes);
    CharReader in(file.fd);
    std::string why;
    EXPECT_FALSE(decodeStream(c.kind, in, [](std::span<const char>) { return true; }, &why)) << c.description;
    EXPECT_EQ(why, c.want) << c.description;
  }
}

// compress (.Z) against the compress program, at every code width it writes
// correctly (ncompress's own decoder refuses its -b 9 output), on text that
// fills and clears the table and on bytes that do not compress.
TEST(Decompress, CompressAsTheProgramWritesIt) {
  if (std::system("command -v compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "compress not installed";
  std::string random(300000, '\0');
  unsigned state = 99;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
  const std::string inputs[] = {sampleText(1000000), random, "", "A"};
  for (const std::string& text : inputs) {
    for (int bits : {10, 12, 16}) {
      TempFile plain(text);
      std::string command = "compress -b " + std::to_string(bits) + " -c < " + plain.path;
      FILE* pipe = ::popen(command.c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      std::string packed;
      char buf[65536];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) packed.append(buf, n);
      ::pclose(pipe);
      Decoded got = decodeBytes(Compression::compress, packed);
      EXPECT_TRUE(got.ok) << bits << " bits, " << text.size() << " bytes";
      EXPECT_TRUE(got.text == text) << bits << " bits, " << text.size() << " bytes: " << got.text.size();
    }
  }
}

// The decoding thread: all bytes through the pipe (more than the pipe holds),
// and finish() tells a sound stream from a broken one also when the reader
// stopped early or read nothing.
TEST(DecodingPipe, HandsOnThePlainBytesAndTellsTheOutcome) {
  const std::string text = sampleText(1500000);  // more than the pipe and the reader hold
  struct Case {
    const char* description;
    std::size_t cut;        // bytes of the compressed stream kept; 0: all
    std::size_t readUpTo;   // plain bytes the caller reads before finish()
    bool want;
  };
  const Case cases[] = {
      {"whole stream read to the end", 0, SIZE_MAX, true},
      {"whole stream, caller stops early", 0, 1000, true},
      {"whole stream, caller reads nothing", 0, 0, true},
      {"stream cut short, read to the end", 50000, SIZE_MAX, false},
      {"stream cut short, caller stops early", 50000, 10, false},
  };
  for (const Format& f : kFormats) {
    const std::string whole = f.pack(text);
    for (const Case& c : cases) {
      TempFile file(c.cut == 0 ? whole : whole.substr(0, c.cut));
      CharReader in(file.fd);
      DecodingPipe pipe(f.kind, in);
      std::string got;
      CharReader& plain = pipe.reader();
      for (int ch; got.size() < c.readUpTo && (ch = plain.get()) != EOF;) got.push_back(static_cast<char>(ch));
      EXPECT_EQ(pipe.finish(), c.want) << f.name << ", " << c.description;
      EXPECT_EQ(pipe.finish(), c.want) << f.name << ", " << c.description << ", asked again";
      if (c.readUpTo == SIZE_MAX && c.want) {
        EXPECT_TRUE(got == text) << f.name << ", " << c.description;
      }
      EXPECT_TRUE(text.compare(0, got.size(), got) == 0) << f.name << ", " << c.description;
    }
  }
}

TEST(DecodingPipe, DestroyedWithoutFinishing) {
  TempFile file(gzipped(sampleText(1500000)));
  CharReader in(file.fd);
  {
    // The destructor reads the rest and waits for the thread: no hang, no
    // thread left writing into a closed pipe.
    DecodingPipe pipe(Compression::gzip, in);
    EXPECT_NE(std::string_view("ACGT").find(static_cast<char>(pipe.reader().get())), std::string_view::npos);
  }
  EXPECT_TRUE(in.window().empty());
}

// ---- BGZF on several threads ------------------------------------------------

// text as BGZF, the way the program writes -o out.gz; with or without the
// empty block that ends a complete file.
enum class EndBlock { kept, dropped };
std::string bgzfOf(const std::string& text, EndBlock end = EndBlock::kept) {
  BlockCompressor compressor(OutputCompression::bgzf, 6);
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += compressor.blockSize())
    compressor.compress(std::string_view(text).substr(at, compressor.blockSize()), out);
  if (end == EndBlock::kept) compressor.finish(out);
  return out;
}

// Where BGZF member k starts in bytes (its BSIZE field read member by member).
std::size_t bgzfMemberStart(const std::string& bytes, std::size_t k) {
  std::size_t at = 0;
  for (; k > 0; --k)
    at += (static_cast<unsigned char>(bytes[at + 16]) | static_cast<unsigned char>(bytes[at + 17]) << 8) + 1u;
  return at;
}

// Whether a case decodes to the sample text itself.
enum class Plain { text, other };

struct Outcome {
  bool ok;
  std::string text;  // every plain byte handed on, also before a failure
  std::string why;
  bool operator==(const Outcome&) const = default;
};

Outcome decodeOnThreads(const std::string& bytes, std::uint32_t threads, std::size_t takeUpTo = SIZE_MAX) {
  TempFile file(bytes);
  CharReader in(file.fd);
  Outcome result{false, {}, {}};
  result.ok = decodeStream(Compression::gzip, in, [&](std::span<const char> piece) {
    if (result.text.size() >= takeUpTo) return false;
    result.text.append(piece.data(), piece.size());
    return true;
  }, &result.why, threads);
  return result;
}

// Decoded on several threads, BGZF gives what one thread gives: the same
// plain bytes (before a failure too), the same answer and the same reason,
// whatever is wrong with it and wherever.
TEST(Decompress, BgzfOnThreadsAsOnOne) {
  const std::string text = sampleText(1'500'000);  // 23 blocks: several jobs
  const std::string sound = bgzfOf(text);
  const std::size_t middle = bgzfMemberStart(sound, 11);
  const std::size_t last = bgzfMemberStart(sound, 22);  // the last block of text
  auto changed = [&](std::size_t at, char bit) {
    std::string bytes = sound;
    bytes[at] ^= bit;
    return bytes;
  };
  const std::size_t nextOfMiddle = bgzfMemberStart(sound, 12);
  std::string biggerSize = sound;  // BSIZE of the middle block one more than it is
  biggerSize[middle + 16] = static_cast<char>(static_cast<unsigned char>(biggerSize[middle + 16]) + 1);
  std::string withName = sound;  // the middle member with a name: gzip, not BGZF
  withName[middle + 3] = '\x0c';
  withName.insert(middle + 18, "name\0"s);
  const struct {
    const char* description;
    std::string bytes;
    bool ok;
    const char* why;
    Plain plain = Plain::other;
  } cases[] = {
      {"sound", sound, true, "", Plain::text},
      {"without the end block", bgzfOf(text, EndBlock::dropped), true, "", Plain::text},
      {"one block", bgzfOf("ACGT\n"), true, ""},
      {"only the end block", bgzfOf(""), true, ""},
      {"empty file", "", false, "not gzip data (the input is empty)"},
      {"corrupt block in the middle", changed(middle + 30, 0x55), false, "the gzip data is corrupt"},
      {"checksum of the middle block", changed(nextOfMiddle - 8, 1), false, "the gzip checksum does not match"},
      {"length of the middle block", changed(nextOfMiddle - 4, 1), false, "the gzip checksum does not match"},
      {"BSIZE of the middle block too large", biggerSize, true, ""},
      {"a member with a name in the middle", withName, true, ""},
      {"last block cut short", bgzfOf(text, EndBlock::dropped).substr(0, last + 1000), false,
       "the gzip data is cut short"},
      {"cut inside a header", sound.substr(0, middle + 10), false, "the gzip data is cut short"},
      {"a gzip member after BGZF ones", sound + gzipped("more\n"), true, ""},
      {"gzip (not BGZF) alone", gzipped(text), true, "", Plain::text},
      {"junk after the end block", sound + "junk", false, "garbage after the gzip data"},
      {"zero bytes after the end block", sound + std::string(600, '\0'), true, "", Plain::text},
      {"reserved flag bit in the middle block", changed(middle + 3, static_cast<char>(0x80)), false,
       "the gzip header has reserved flag bits set"},
      {"not gzip at all", text, false, "not gzip data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const Outcome one = decodeOnThreads(c.bytes, 1);
    EXPECT_EQ(one.ok, c.ok);
    EXPECT_EQ(one.why, c.why);
    if (c.plain == Plain::text) {
      EXPECT_TRUE(one.text == text);
    }
    for (std::uint32_t threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      EXPECT_TRUE(decodeOnThreads(c.bytes, threads) == one);
    }
  }
}

// A member whose header ends past the reader's buffer (128 KiB read at a
// time): the decoder must not lose its place in the extra field, on one
// thread or on several (whose decoder hands over at such a member too).
TEST(Decompress, BgzfHeaderAcrossTheReadersBuffer) {
  for (std::size_t k = 1; k <= 18; ++k) {
    SCOPED_TRACE(k);
    // Stored blocks (level 0): a member is 31 bytes more than its text.
    BlockCompressor compressor(OutputCompression::bgzf, 0);
    const std::string text = sampleText(65280 * 2 + (419 - k) + 5000);
    std::string bytes;
    std::size_t at = 0;
    for (std::size_t size : {std::size_t{65280}, std::size_t{65280}, 419 - k, std::size_t{5000}}) {
      compressor.compress(std::string_view(text).substr(at, size), bytes);
      at += size;
    }
    compressor.finish(bytes);
    ASSERT_EQ(bgzfMemberStart(bytes, 3), (1u << 17) - k);
    std::string spoiled = bytes;  // and when the member after it cannot be cut apart
    spoiled[bgzfMemberStart(bytes, 2) + 16] ^= 1;
    for (std::uint32_t threads : {1u, 4u}) {
      SCOPED_TRACE(threads);
      const Outcome got = decodeOnThreads(bytes, threads);
      EXPECT_TRUE(got.ok) << got.why;
      EXPECT_TRUE(got.text == text);
      const Outcome spoiledGot = decodeOnThreads(spoiled, threads);
      EXPECT_TRUE(spoiledGot.ok) << spoiledGot.why;
      EXPECT_TRUE(spoiledGot.text == text);
    }
  }
}

TEST(Decompress, BgzfOnThreadsStopsWhenTheSinkRefuses) {
  const std::string bytes = bgzfOf(sampleText(1'500'000));
  for (std::uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const Outcome got = decodeOnThreads(bytes, threads, 200'000);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.why, "the plain bytes were not taken");
    EXPECT_TRUE(sampleText(1'500'000).compare(0, got.text.size(), got.text) == 0);
  }
}

TEST(DecodingPipe, BgzfOnThreads) {
  const std::string text = sampleText(1'500'000);
  const std::string whole = bgzfOf(text);
  for (std::size_t readUpTo : {SIZE_MAX, std::size_t{1000}}) {
    TempFile file(whole);
    CharReader in(file.fd);
    DecodingPipe pipe(Compression::gzip, in, 4);
    std::string got;
    CharReader& plain = pipe.reader();
    for (int ch; got.size() < readUpTo && (ch = plain.get()) != EOF;) got.push_back(static_cast<char>(ch));
    EXPECT_TRUE(pipe.finish());
    EXPECT_TRUE(text.compare(0, got.size(), got) == 0);
    if (readUpTo == SIZE_MAX) {
      EXPECT_EQ(got.size(), text.size());
    }
  }
}

}  // namespace
