#include "core/byte_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const std::uint8_t* findBytes(const std::uint8_t* haystack, std::size_t n, const std::uint8_t* needle,
                              std::size_t m) {
  if (m == 0 || m > n) return m == 0 ? haystack : nullptr;
  if (m == 1) return static_cast<const std::uint8_t*>(std::memchr(haystack, needle[0], n));
  const std::size_t last = n - m;  // the last possible start
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i tail = _mm_set1_epi8(static_cast<char>(needle[m - 1]));
  for (; i + 16 <= last + 1; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + m - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, tail))));
    while (mask != 0) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(haystack + i + bit + 1, needle + 1, m - 2) == 0) return haystack + i + bit;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (haystack[i] == needle[0] && haystack[i + m - 1] == needle[m - 1] &&
        std::memcmp(haystack + i + 1, needle + 1, m - 2) == 0)
      return haystack + i;
  }
  return nullptr;
}
