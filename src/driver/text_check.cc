#include "driver/text_check.h"

#include <cstring>

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at p[0] (a byte from 0x80
// up), or 0 when it is none. A character cut off by the end counts.
std::size_t utf8Length(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= left) return k;  // cut off by the end of the block
    if (k == 1 ? p[k] < low || p[k] > high : !isContinuation(p[k])) return 0;
  }
  return length;
}

bool isTextControl(unsigned char c) { return c >= '\t' && c <= '\r'; }  // TAB LF VT FF CR

}  // namespace

std::optional<NotText> notText(std::string_view block) {
  if (block.size() > kTextCheckBytes) block = block.substr(0, kTextCheckBytes);
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t n = block.size();
  if (n == 0) return std::nullopt;  // (an empty block may have no address)
  if (const void* nul = std::memchr(p, 0, n))
    return NotText{0, static_cast<std::uint64_t>(static_cast<const unsigned char*>(nul) - p)};
  std::size_t binary = 0;
  std::optional<NotText> first;
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::size_t step = 1;
    bool bad = false;
    if (c < 0x20) {
      bad = !isTextControl(c);
    } else if (c == 0x7F) {
      bad = true;
    } else if (c >= 0x80) {
      step = utf8Length(p + i, n - i);
      bad = step == 0;
      if (bad) step = 1;
    }
    if (bad) {
      ++binary;
      if (!first) first = NotText{c, i};
    }
    i += step;
  }
  if (binary >= 8 && binary * 10 > n) return first;
  return std::nullopt;
}
