/*
 * Checks that reading a BGZF file through its index gives the same bytes as slicing the plain text
 * it was made from. The tests compress a known text into blocks of a chosen size, write it to a
 * temporary file, build the index with buildGzi() and open a BgzfReader on both. They vary the
 * stretch read, the order of reads and the blocks inflated ahead, then damage the file or the
 * index and expect a refusal.
 */
#include "core/gzi.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/test_support.h"

namespace {

// A file of these bytes, open for reading while it lives.
struct TempFile {
  std::string path;
  int fd = -1;
  explicit TempFile(const std::string& bytes) {
    // mkstemp() replaces the X's in this array with the name it picked, so path is copied only
    // afterwards.
    char name[] = "/tmp/seqcut_gzi_XXXXXX";
    fd = ::mkstemp(name);
    path = name;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
};

std::string text(std::size_t n) {
  std::string out;
  // Steps of 7 through 26 letters (a, h, o, v, c, ...) repeat only every 26 bytes, so bytes taken
  // from a slightly wrong offset do not match.
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i * 7 % 26);
  return out;
}

struct ReadCase {
  const char* description;
  std::size_t blockBytes;
  std::uint64_t offset;
  std::size_t n;
  bool ok;
};

TEST(BgzfReader, ReadsAnyStretchAcrossBlockBorders) {
  const std::string plain = text(1000);
  const ReadCase cases[] = {
      {"the first bytes", 100, 0, 10, true},
      {"inside one block", 100, 120, 30, true},
      {"up to a block border", 100, 150, 50, true},
      {"from a block border", 100, 200, 50, true},
      {"across one border", 100, 190, 20, true},
      {"across several blocks", 100, 50, 800, true},
      {"blocks of one byte", 1, 3, 40, true},
      {"the whole file", 333, 0, 1000, true},
      {"the last byte", 333, 999, 1, true},
      {"nothing at the end", 100, 1000, 0, true},
      {"past the end", 100, 990, 11, false},
      {"one block", 65280, 10, 900, true},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.description);
    TempFile file(bgzipped(plain, c.blockBytes));
    std::string error;
    std::optional<std::string> gzi = buildGzi(file.fd, &error);
    ASSERT_TRUE(gzi.has_value()) << error;
    std::optional<BgzfReader> reader = BgzfReader::open(file.fd, *gzi);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->size(), plain.size());
    // Rounded up: 1000 bytes in blocks of 333 make 1332 / 333 = 4 blocks, the last holding a
    // single byte.
    EXPECT_EQ(reader->blocks(), (plain.size() + c.blockBytes - 1) / c.blockBytes);
    std::string got;
    // The end itself is a valid offset for zero bytes, while 11 bytes at 990 are refused because
    // only 10 remain.
    ASSERT_EQ(reader->read(c.offset, c.n, got), c.ok);
    if (c.ok) {
      EXPECT_EQ(got, plain.substr(c.offset, c.n));
    }
  }
}

TEST(BgzfReader, ReadsInReverseOrderAsInFileOrder) {
  const std::string plain = text(5000);
  TempFile file(bgzipped(plain, 700));
  std::string error;
  std::optional<BgzfReader> reader = BgzfReader::open(file.fd, *buildGzi(file.fd, &error));
  ASSERT_TRUE(reader.has_value());
  std::string got;
  // Blocks hold 700 bytes and the step is half of that, so going backwards most blocks serve two
  // reads in a row, the second from the block already loaded.
  for (std::uint64_t at = 4900;; at -= 350) {
    ASSERT_TRUE(reader->read(at, 100, got));
    EXPECT_EQ(got, plain.substr(at, 100)) << at;
    // Leaves at offset 0, before the unsigned subtraction could wrap.
    if (at < 350) break;
  }
}

struct ForgedCase {
  const char* description;
  std::size_t at;  // byte of the compressed file changed
};

TEST(BgzfReader, RefusesDamagedBlocks) {
  const std::string plain = text(3000);
  const std::string good = bgzipped(plain, 1000);
  std::string error;
  TempFile reference(good);
  const std::string gzi = *buildGzi(reference.fd, &error);
  // The second block starts where the .gzi says.
  std::uint64_t second = 0;
  // Bytes 0 to 7 hold the entry count and the index leaves out the first block, so bytes 8 to 15
  // are the compressed start of the second. The cast to unsigned char keeps bytes above 127 from
  // being sign-extended.
  for (int i = 0; i < 8; ++i) second |= std::uint64_t{static_cast<unsigned char>(gzi[8 + i])} << (8 * i);
  // An 18-byte header opens each block, so second + 30 lies 12 bytes into the deflated data. A
  // block ends in a 4-byte CRC and a 4-byte size, so second - 8 is the CRC of the first block.
  const ForgedCase cases[] = {
      {"a byte of the deflated data", static_cast<std::size_t>(second) + 30},
      {"the CRC", static_cast<std::size_t>(second) - 8},
      {"the block's magic", static_cast<std::size_t>(second)},
  };
  for (const ForgedCase& c : cases) {
    SCOPED_TRACE(c.description);
    std::string bad = good;
    bad[c.at] = static_cast<char>(bad[c.at] ^ 0x55);
    TempFile file(bad);
    std::optional<BgzfReader> reader = BgzfReader::open(file.fd, gzi);
    // Opening still succeeds: it walks block headers only from the last start in the index, here
    // the third block, so damage before that shows up only when read.
    ASSERT_TRUE(reader.has_value());
    std::string got;
    EXPECT_TRUE(reader->read(1000 + 1000, 10, got));  // the third block is sound
    // Bytes 0 to 1499 need both the first and the second block, so the read fails whichever of
    // them is damaged.
    EXPECT_FALSE(reader->read(0, 1500, got));
  }
}

TEST(BgzfReader, RefusesAnIndexThatDoesNotFit) {
  const std::string plain = text(3000);
  TempFile file(bgzipped(plain, 1000));
  std::string error;
  const std::string gzi = *buildGzi(file.fd, &error);
  std::string later = gzi;
  // Byte 16 is the low byte of that block's uncompressed start, which goes from 1000 to 1001.
  later[16] = static_cast<char>(later[16] + 1);  // the second block one byte later
  std::string backwards = gzi;
  // Swaps the two 16-byte entries, so the starts run 0, 2000, 1000 and open() refuses the one that
  // falls.
  for (int i = 0; i < 16; ++i) std::swap(backwards[8 + i], backwards[24 + i]);
  EXPECT_TRUE(BgzfReader::open(file.fd, gzi).has_value());
  EXPECT_FALSE(BgzfReader::open(file.fd, backwards).has_value());
  std::optional<BgzfReader> shifted = BgzfReader::open(file.fd, later);
  std::string got;
  // Starts of 0, 1001 and 2000 still rise, so open() may accept them; the read then fails because
  // the first block inflates to 1000 bytes, not 1001.
  EXPECT_TRUE(!shifted || !shifted->read(0, 3000, got));
  // The count still says two entries, but only 12 bytes follow it.
  EXPECT_FALSE(BgzfReader::open(file.fd, gzi.substr(0, 20)).has_value());
}


struct AheadCase {
  const char* description;
  // Left empty, the list stands for every block in file order.
  std::vector<std::size_t> planned;                  // blocks given to readAhead
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;  // offset, bytes
};

TEST(BgzfReader, ReadsTheSameBytesWithBlocksInflatedAhead) {
  // Blocks of 100 bytes: block k holds bytes [100k, 100k + 100).
  const std::string plain = text(10000);
  // The ring has 32 slots, so planning all 100 blocks makes slots be reused, and the later read at
  // 0 wants a block already passed, which it inflates itself. Where block 2 is never read, it is
  // dropped when block 3 is taken. Block 99, not planned, is inflated directly and leaves blocks 1
  // and 2 waiting in the ring.
  const AheadCase cases[] = {
      {"every block, read in order", {}, {{0, 10000}}},
      {"neighbouring blocks in order", {3, 4, 5, 6}, {{300, 50}, {350, 200}, {550, 100}}},
      {"blocks read in reverse order", {9, 8, 7, 6, 5}, {{950, 10}, {850, 10}, {750, 10}, {650, 10}, {550, 10}}},
      {"a planned block never read", {1, 2, 3, 4}, {{150, 10}, {350, 100}}},
      {"a read of a block not planned", {1, 2}, {{9950, 50}, {150, 100}}},
      {"more blocks than the ring holds", {}, {{50, 9900}, {0, 10}}},
      {"the last block", {99}, {{9990, 10}}},
  };
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.description);
    TempFile file(bgzipped(plain, 100));
    std::string error;
    std::optional<BgzfReader> reader = BgzfReader::open(file.fd, *buildGzi(file.fd, &error));
    ASSERT_TRUE(reader.has_value());
    std::vector<std::size_t> planned = c.planned;
    if (planned.empty())
      for (std::size_t b = 0; b < reader->blocks(); ++b) planned.push_back(b);
    reader->readAhead(planned);
    for (const auto& [offset, n] : c.reads) {
      std::string got;
      ASSERT_TRUE(reader->read(offset, n, got));
      EXPECT_EQ(got, plain.substr(offset, n)) << offset;
    }
  }
}

TEST(BgzfReader, ABlockDamagedFailsTheReadWhenInflatedAhead) {
  const std::string plain = text(3000);
  std::string bytes = bgzipped(plain, 1000);
  TempFile reference(bytes);
  std::string error;
  const std::string gzi = *buildGzi(reference.fd, &error);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);  // inside the second block
  TempFile file(bytes);
  std::optional<BgzfReader> reader = BgzfReader::open(file.fd, gzi);
  ASSERT_TRUE(reader.has_value());
  reader->readAhead({0, 1, 2});
  std::string got;
  EXPECT_TRUE(reader->read(0, 1000, got));
  EXPECT_FALSE(reader->read(1000, 1000, got));
  // The failed block was still taken from the ring, so its slot is free and the third block comes
  // through as planned.
  EXPECT_TRUE(reader->read(2000, 1000, got));
}

}  // namespace
