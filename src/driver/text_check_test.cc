/*
 * Runs notText over a table of blocks and compares its verdict with the expected one: no value for
 * text, otherwise the byte that decided it and that byte's offset. The blocks probe the NUL
 * search, the UTF-8 check, the two count limits and the cut at kTextCheckBytes.
 */
#include "driver/text_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NotText, TellsBinaryFromText) {
  const std::string latin1Name = ">caf\xe9 \xe0 la cr\xe8me\nACGT\n";
  std::string binary;
  // Gives 64 different bytes from 0x81 up, since 37 shares no factor with 0x7F. None is NUL, so
  // the count decides, and the first, 0x81, is a continuation byte with no lead byte before it.
  for (int k = 0; k < 64; ++k) binary.push_back(static_cast<char>(0x80 + (k * 37) % 0x7F + 1));
  // The ratio cases straddle the limit: 8 binary bytes in 80 fail 8 * 10 > 80, while in 79 they
  // pass.
  const struct {
    const char* description;
    std::string block;
    std::optional<std::uint64_t> offset;  // none: text
    unsigned char byte;
  } cases[] = {
      {"FASTA", ">s1 c\nACGT\n", std::nullopt, 0},
      {"empty", "", std::nullopt, 0},
      {"CR LF, TAB, VT and form feed", "LOCUS x\r\n\tA\x0b\x0c\n//\n", std::nullopt, 0},
      {"UTF-8 comment", ">s1 caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xac\nACGT\n", std::nullopt, 0},
      {"UTF-8 letter cut off by the end", ">s1 caf\xc3", std::nullopt, 0},
      {"a few Latin-1 letters", latin1Name, std::nullopt, 0},
      {"a NUL byte", std::string(">s1\nAC\0GT\n", 10), 6, 0x00},
      {"an executable's start", std::string("\x7f" "ELF\x02\x01\x01\x00\x00", 9), 7, 0x00},
      {"control bytes", ">s\n" + std::string(20, '\x01') + "ACGT", 3, 0x01},
      {"ESC and DEL", ">s\n\x1b\x7f\x1b\x7f\x1b\x7f\x1b\x7f\nAC\n", 3, 0x1B},
      {"bytes that are not UTF-8", ">s\n" + binary, 3, static_cast<unsigned char>(binary[0])},
      {"seven control bytes are not enough", std::string(7, '\x02'), std::nullopt, 0},
      {"one in ten is not enough", std::string(8, '\x02') + std::string(72, 'A'), std::nullopt, 0},
      {"more than one in ten is", std::string(8, '\x02') + std::string(71, 'A'), 0, 0x02},
      {"only the first 4 KiB count", std::string(kTextCheckBytes, 'A') + std::string(100, '\0'),
       std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::optional<NotText> found = notText(c.block);
    // Ends the test on a mismatch, so the offset is not dereferenced when empty.
    ASSERT_EQ(found.has_value(), c.offset.has_value());
    if (!found) continue;
    EXPECT_EQ(found->offset, *c.offset);
    EXPECT_EQ(found->byte, c.byte);
  }
}

}  // namespace
