#include "core/text.h"

#include <gtest/gtest.h>

namespace {

// The classes hold for every byte value and for EOF, and case changes touch
// only ASCII letters (bytes above 127 pass unchanged whatever the locale).
TEST(Text, ByteClassesAndCase) {
  for (int c = -1; c < 256; ++c) {
    const bool blank = c == ' ' || c == '\t';
    EXPECT_EQ(isBlank(c), blank) << c;
    EXPECT_EQ(isWhite(c), blank || c == '\r' || c == '\n') << c;
    EXPECT_EQ(isDigit(c), c >= '0' && c <= '9') << c;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    EXPECT_EQ(isWordCharacter(c), letter || isDigit(c) || c == '_') << c;
    if (c < 0) continue;
    const char ch = static_cast<char>(c);
    EXPECT_EQ(asciiUpper(ch), c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : ch) << c;
    EXPECT_EQ(asciiLower(ch), c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : ch) << c;
  }
}

// The blank test of a line that may end in CR, and the name character, for
// every byte value.
TEST(Text, BlankOrCrAndNameCharacter) {
  for (int c = -1; c < 256; ++c) {
    const bool layout = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    EXPECT_EQ(isBlankOrCr(c), layout && c != '\n') << c;
    if (c < 0) continue;
    const char ch = static_cast<char>(c);
    EXPECT_EQ(nameCharacter(ch), layout ? '_' : ch) << c;
  }
}

}  // namespace
