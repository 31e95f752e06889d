/*
 * Checks each table operation twice, once through the entry point that picks a path by processor
 * and once through its byte-at-a-time form, against results worked out here byte by byte. One list
 * of texts feeds all four tests, and a table without repeated values shows up a wrong look-up.
 * Output buffers carry one extra guard byte, 0xAB, which must survive. Where the processor lacks
 * the wide instructions, both runs take the narrow path.
 */
#include "core/byte_table.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// A table that tells every byte from every other: b -> 255 - b, rotated.
std::array<std::uint8_t, 256> spreadTable() {
  // The mask wraps the rotation back into a byte: 0 gives 292 & 0xFF = 36, 37 gives 255 and 38
  // gives 254, so no two bytes share an entry.
  std::array<std::uint8_t, 256> table;
  for (int b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>((255 - b + 37) & 0xFF);
  return table;
}

bool isLayout(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text is a std::string because its length must count zero bytes, which some cases contain.
struct Case {
  const char* description;
  std::string text;
};

// Letters with layout and bytes from 128 on at and about the 64-byte blocks
// the wide paths take, and the masked last block.
std::vector<Case> cases() {
  // The fixed seed keeps a failing case repeatable from run to run.
  std::mt19937 random(7);
  auto letters = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back("ACGTNacgtn-*"[random() % 12]);
    return s;
  };
  // 256 bytes make four blocks: the first two stay below 128 and can be permuted, the last two
  // fall back to single bytes.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  std::string lines;
  // Lines of 61 bytes put each line end in a different lane: index 60 of the first block, then 57
  // of the second.
  for (int k = 0; k < 9; ++k) lines += letters(60) + "\n";
  std::string mixed;
  for (int k = 0; k < 300; ++k) mixed.push_back(static_cast<char>(random() % 256));
  std::string layoutRuns = letters(70);
  // Positions 3, 8, 13 and 18 get LF, blank, TAB and CR in turn.
  for (std::size_t i = 3; i < layoutRuns.size(); i += 5) layoutRuns[i] = " \t\r\n"[i % 4];
  return {
      {"empty", ""},
      {"one letter", "A"},
      {"63 letters", letters(63)},
      {"64 letters", letters(64)},
      {"65 letters", letters(65)},
      {"127 letters", letters(127)},
      {"128 letters", letters(128)},
      {"200 letters", letters(200)},
      {"every byte value in order", everyByte},
      {"a byte from 128 on in the second block only", letters(64) + "\xC3" + letters(70)},
      {"a byte from 128 on as the last byte", letters(100) + "\xFF"},
      {"lines of 60 with their ends", lines},
      {"only layout", std::string(130, '\n')},
      {"a whole block of layout between letters", letters(10) + std::string(64, ' ') + letters(10)},
      {"layout every fifth byte", layoutRuns},
      {"CRLF line ends", letters(60) + "\r\n" + letters(60) + "\r\n" + letters(5)},
      {"random bytes", mixed},
      {"gap runs about the blocks", std::string(63, '-') + letters(3) + std::string(130, '-') + letters(64) + "-"},
  };
}

TEST(ByteTable, MapsEveryByteThroughTheTable) {
  const auto table = spreadTable();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.description);
    const auto* from = reinterpret_cast<const std::uint8_t*>(c.text.data());
    const std::size_t n = c.text.size();
    for (auto map : {mapBytes, mapBytesNarrow}) {
      std::vector<std::uint8_t> to(n + 1, 0xAB);
      map(table.data(), from, n, to.data());
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(to[i], table[from[i]]) << i;
      EXPECT_EQ(to[n], 0xAB);  // nothing past the end
    }
  }
}

TEST(ByteTable, MapsTheBytesInReverseOrder) {
  const auto table = spreadTable();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.description);
    const auto* from = reinterpret_cast<const std::uint8_t*>(c.text.data());
    const std::size_t n = c.text.size();
    for (auto map : {mapBytesReversed, mapBytesReversedNarrow}) {
      std::vector<std::uint8_t> to(n + 1, 0xAB);
      map(table.data(), from, n, to.data());
      // With 65 letters the wide path maps from[1..64] first and from[0] as a last block of one.
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(to[i], table[from[n - 1 - i]]) << i;
      EXPECT_EQ(to[n], 0xAB);
    }
  }
}

TEST(ByteTable, PacksTheBytesThatAreNotLayout) {
  const auto table = spreadTable();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.description);
    std::vector<std::uint8_t> expected;
    for (unsigned char b : c.text)
      if (!isLayout(b)) expected.push_back(table[b]);
    for (auto pack : {packMapped, packMappedNarrow}) {
      std::vector<std::uint8_t> to(c.text.size() + 1, 0xAB);
      const std::size_t kept = pack(table.data(), c.text.data(), c.text.size(), to.data());
      // The count must match before the loop, which would otherwise index past the end of
      // expected.
      ASSERT_EQ(kept, expected.size());
      for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(to[i], expected[i]) << i;
      EXPECT_EQ(to[c.text.size()], 0xAB);  // the room is n bytes
    }
  }
}

TEST(ByteTable, DropsEveryByteOfOneValueInPlace) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.description);
    // 0xFF tests a value from 128 on, which dropping compares directly, with no table involved.
    for (unsigned char drop : {'-', '\n', 'A', '\xFF'}) {
      std::string expected;
      // Without the cast a signed char of -1 would never equal a drop of 255.
      for (char b : c.text)
        if (static_cast<unsigned char>(b) != drop) expected.push_back(b);
      for (auto dropping : {dropBytes, dropBytesNarrow}) {
        // Each run needs a fresh copy, since dropping overwrites its input.
        std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        bytes.push_back(0xAB);
        const std::size_t kept = dropping(bytes.data(), c.text.size(), drop);
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept)), expected);
        EXPECT_EQ(bytes[c.text.size()], 0xAB);
      }
    }
  }
}

}  // namespace
