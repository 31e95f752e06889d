// Lines and letters of sequence text found 16 bytes at a time: the scans a
// reader runs over the bytes of its input buffer before it copies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/// What one line holds, as far as the readers of headers and sequence lines
/// need to know.
struct LineScan {
  std::size_t end = 0;         // index of the first LF, or n when there is none
  std::size_t firstBlank = 0;  // index of the first blank or TAB before `end`, or `end`
  bool hasCr = false;          // a CR stands before `end`
};

/// Scans p[0, n) up to its first LF.
LineScan scanLine(const char* p, std::size_t n);

/// Copies the bytes of from[0, n) that are not blank, TAB, CR or LF to `to`,
/// each plus `delta` (mod 256), and returns how many it copied. `to` has room
/// for n bytes and does not overlap `from`; bytes of `to` past the count may
/// be overwritten.
std::size_t packShifted(const char* from, std::size_t n, std::uint8_t delta, std::uint8_t* to);

/// Sixteen bytes in the compiler's vector type: the width of the baseline
/// SSE2 registers, so comparisons on it stay vector code on any x86-64.
typedef unsigned char ByteBlock __attribute__((vector_size(16)));

/// True when lanes(block), which sets a lane for each byte it is after,
/// sets one for any byte of p[0, n): the bytes 16 at a time, the last block
/// ending with the text (over bytes seen already). Pre: n >= 16.
template <class Lanes>
[[gnu::always_inline]] inline bool anyLane(const unsigned char* p, std::size_t n, Lanes lanes) {
  ByteBlock seen{};
  for (std::size_t i = 0; i + sizeof(ByteBlock) <= n; i += sizeof(ByteBlock)) {
    ByteBlock b;
    std::memcpy(&b, p + i, sizeof b);
    seen |= lanes(b);
  }
  ByteBlock tail;
  std::memcpy(&tail, p + n - sizeof(ByteBlock), sizeof tail);
  seen |= lanes(tail);
  std::uint64_t words[2];
  std::memcpy(words, &seen, sizeof words);
  return (words[0] | words[1]) != 0;
}
