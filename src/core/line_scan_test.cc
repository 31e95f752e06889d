/*
 * Checks scanLine and packShifted, which work on 16-byte blocks where SSE2 is available, against
 * models that look at one byte at a time. The same table of texts, built around block edges, goes
 * through both functions, and a seeded random test then covers mixtures the table does not list.
 * Each comparison runs model and scan on the same text, so a change to what the scans promise has
 * to be made in the models too.
 */
#include "core/line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// What the scans must give, one byte at a time.
LineScan plainScan(const std::string& text) {
  LineScan scan;
  std::size_t i = 0;
  bool blank = false;
  for (; i < text.size() && text[i] != '\n'; ++i) {
    if (!blank && (text[i] == ' ' || text[i] == '\t')) {
      scan.firstBlank = i;
      blank = true;
    }
    if (text[i] == '\r') scan.hasCr = true;
  }
  scan.end = i;
  // With no blank before the LF, firstBlank equals end, so a blank past the line end must not
  // count.
  if (!blank) scan.firstBlank = i;
  return scan;
}

// The sum is cut back to one byte, so delta 0xFF takes one off: 'A' is 65, 65 + 255 = 320, and 320
// mod 256 = 64.
std::string plainPack(const std::string& text, std::uint8_t delta) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(static_cast<char>(c + delta));
  return out;
}

std::string packed(const std::string& text, std::uint8_t delta) {
  // Exactly n bytes, the least room packShifted accepts; bytes past the returned count may hold
  // leftovers of a block store, so they are dropped below.
  std::vector<std::uint8_t> room(text.size());
  const std::size_t n = packShifted(text.data(), text.size(), delta, room.data());
  return std::string(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n));
}

struct Case {
  const char* description;
  std::string text;
};

// Line ends and blanks on each side of the 16-byte blocks the scans take.
std::vector<Case> cases() {
  // Lengths matter more than letters here. For 150 letters and an LF, nine blocks reach 144 and
  // the closing block starts at 135, with 9 bytes already done; the LF is then bit 15 - 9 = 6 of
  // the shifted mask, and 150 is returned.
  return {
      {"empty input", ""},
      {"only a line end", "\n"},
      {"no final line end", "ACGT"},
      {"line of 15 bytes", std::string(15, 'A') + "\nC"},
      {"line of 16 bytes", std::string(16, 'A') + "\nC"},
      {"line of 17 bytes", std::string(17, 'A') + "\nC"},
      {"line of 63 bytes", std::string(63, 'G') + "\n" + std::string(40, 'T')},
      {"line of 64 bytes", std::string(64, 'G') + "\n" + std::string(40, 'T')},
      {"line of 65 bytes", std::string(65, 'G') + "\n" + std::string(40, 'T')},
      {"line end as a block's last byte", std::string(31, 'C') + "\n" + std::string(32, 'A')},
      {"line end as a block's first byte", std::string(32, 'C') + "\n" + std::string(32, 'A')},
      {"CR LF", std::string(20, 'A') + "\r\n" + std::string(20, 'C') + "\r\n"},
      {"CR past the line end only", std::string(20, 'A') + "\n\r"},
      {"blank and TAB", "name comment\tmore\n" + std::string(40, 'A')},
      {"TAB before a blank", "name\tcomment text\n"},
      {"blank in the second block", std::string(20, 'N') + " x\n"},
      {"blank past the line end only", std::string(20, 'N') + "\n x"},
      {"two line ends in a block", "ACGTACGT\nACGT\nACGTACGTACGTACGTACGTACGTACGTACGTACGT"},
      {"every byte layout", std::string(40, '\n') + std::string(40, ' ')},
      {"blanks between letters", "A C G T A C G T A C G T A C G T A C G T A C G T A C G T A C G T A C"},
      {"high bytes", std::string(40, '\xff') + "\n" + std::string(40, '\x80')},
      // The last bytes (fewer than a block) taken as the block that ends the input.
      {"read line of 150 and its LF", std::string(150, 'A') + "\n"},
      {"LF alone after whole blocks", std::string(32, 'A') + "\n"},
      {"blank among the last bytes", std::string(20, 'A') + " CG"},
      {"CR LF as the last bytes", std::string(20, 'A') + "\r\n"},
      {"LF then a letter as the last bytes", std::string(20, 'A') + "\nC"},
      {"a line end before the last bytes", std::string(10, 'A') + "\n" + std::string(20, 'C') + "\n"},
  };
}

TEST(ScanLine, AgreesWithAPlainScan) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.description);
    const LineScan want = plainScan(c.text), got = scanLine(c.text.data(), c.text.size());
    EXPECT_EQ(got.end, want.end);
    EXPECT_EQ(got.firstBlank, want.firstBlank);
    EXPECT_EQ(got.hasCr, want.hasCr);
  }
}

TEST(PackShifted, AgreesWithAPlainCopy) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(packed(c.text, 0xFF), plainPack(c.text, 0xFF));
    EXPECT_EQ(packed(c.text, 0), plainPack(c.text, 0));
  }
}

TEST(LineScans, AgreeWithPlainScansOnRandomText) {
  std::mt19937 random(11);
  // Order matters: indexes 0 to 3 must stay the letters, since the common draw below takes only
  // those.
  const char kBytes[] = "ACGT\n \t\r>";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t n = random() % 200;
    // Between 4 and 9, so the largest index is 8, the '>', and the closing NUL is never drawn.
    const std::size_t kinds = 4 + random() % 6;  // some rounds letters and line ends only
    for (std::size_t i = 0; i < n; ++i) {
      // Layout bytes are rare, as in sequence text.
      const std::size_t k = random() % 20 == 0 ? random() % kinds : random() % 4;
      text.push_back(kBytes[k]);
    }
    SCOPED_TRACE(text);
    const LineScan want = plainScan(text), got = scanLine(text.data(), text.size());
    // ASSERT ends the test at the first mismatch, with the offending text in the trace, instead of
    // reporting up to 3000 rounds.
    ASSERT_EQ(got.end, want.end);
    ASSERT_EQ(got.firstBlank, want.firstBlank);
    ASSERT_EQ(got.hasCr, want.hasCr);
    ASSERT_EQ(packed(text, 0xFF), plainPack(text, 0xFF));
  }
}

}  // namespace
