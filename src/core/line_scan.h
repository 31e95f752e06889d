// Lines and letters of sequence text found 16 bytes at a time: the scans a
// reader runs over the bytes of its input buffer before it copies them.
#pragma once

#include <cstddef>
#include <cstdint>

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
