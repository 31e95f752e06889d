#include "core/line_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr bool isLayoutByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

LineScan scanLine(const char* p, std::size_t n) {
  LineScan scan;
  std::size_t blank = n;  // n: none seen yet
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Most blocks hold none of them: all four lie at or below ' ', one test.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)) == 0) continue;
    const __m128i lfAt = _mm_cmpeq_epi8(v, lf), blankAt = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                  crAt = _mm_cmpeq_epi8(v, cr);
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(lfAt));
    unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(blankAt));
    unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(crAt));
    if (lfs != 0) {
      const unsigned before = (lfs & (0u - lfs)) - 1;  // the bytes before the first LF
      blanks &= before;
      crs &= before;
    }
    if (blank == n && blanks != 0) blank = i + static_cast<std::size_t>(__builtin_ctz(blanks));
    scan.hasCr = scan.hasCr || crs != 0;
    if (lfs != 0) {
      scan.end = i + static_cast<std::size_t>(__builtin_ctz(lfs));
      scan.firstBlank = blank == n ? scan.end : blank;
      return scan;
    }
  }
#endif
  for (; i < n && p[i] != '\n'; ++i) {
    if (blank == n && (p[i] == ' ' || p[i] == '\t')) blank = i;
    scan.hasCr = scan.hasCr || p[i] == '\r';
  }
  scan.end = i;
  scan.firstBlank = blank == n ? i : blank;
  return scan;
}

std::size_t packShifted(const char* from, std::size_t n, std::uint8_t delta, std::uint8_t* to) {
  const auto* src = reinterpret_cast<const unsigned char*>(from);
  std::size_t i = 0, out = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                cr = _mm_set1_epi8('\r'), shift = _mm_set1_epi8(static_cast<char>(delta));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // The whole block is stored shifted (out <= i, so it stays within the
    // room); layout bytes in it are then written over.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + out), _mm_add_epi8(v, shift));
    // Most blocks hold no layout byte, and no byte at or below ' ', where
    // all four lie: one test for them.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)) == 0) {
      out += 16;
      continue;
    }
    const __m128i layout = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, space)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(layout));
    if (mask == 0) {
      out += 16;
    } else if ((mask & (mask - 1)) == 0 && i + 32 <= n) {
      // One layout byte (a line end, most often): the bytes after it are
      // stored again one place earlier, from a load that starts past it.
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      const __m128i rest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + k + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + out + k), _mm_add_epi8(rest, shift));
      out += 15;
    } else {
      for (unsigned k = 0; k < 16; ++k) {
        to[out] = static_cast<std::uint8_t>(src[i + k] + delta);
        out += (mask >> k & 1u) ^ 1u;
      }
    }
  }
  if (i < n && n >= 16 && out == i) {
    // The last bytes, fewer than 16 (a line of reads ends there with its LF),
    // as the block that ends with the input: nothing was left out before
    // them, so the bytes it stores again come out as they were.
    const std::size_t at = n - 16, done = i - at;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
    const __m128i layout = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, space)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(layout)) >> done;
    if (mask == 0 || mask == 1u << (15 - done)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_add_epi8(v, shift));
      return mask == 0 ? n : n - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    to[out] = static_cast<std::uint8_t>(src[i] + delta);
    out += isLayoutByte(src[i]) ? 0 : 1;
  }
  return out;
}
