#include "core/byte_table.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SEQCUT_WIDE_TABLES 1
#endif

namespace {

constexpr bool isLayoutByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t packNarrow(const std::uint8_t* table, const unsigned char* from, std::size_t n, std::uint8_t* to) {
  return packMappedNarrow(table, reinterpret_cast<const char*>(from), n, to);
}

#if SEQCUT_WIDE_TABLES
// The lanes of a block of `left` bytes (all 64 from 64 on).
inline __mmask64 lanesOf(std::size_t left) {
  return left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
}

// Blocks of 64 bytes, the last one masked: a masked load reads nothing past
// the end (no fault either), a masked store writes nothing past it. A block
// with a byte from 128 on (outside the two registers of table) goes byte by
// byte.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void mapWide(const std::uint8_t* table,
                                                                    const std::uint8_t* from, std::size_t n,
                                                                    std::uint8_t* to) {
  const __m512i low = _mm512_loadu_si512(table), high = _mm512_loadu_si512(table + 64);
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t left = n - i;
    const __mmask64 lanes = lanesOf(left);
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, from + i);
    if (_mm512_movepi8_mask(v) != 0) {
      mapBytesNarrow(table, from + i, std::min<std::size_t>(left, 64), to + i);
      continue;
    }
    _mm512_mask_storeu_epi8(to + i, lanes, _mm512_permutex2var_epi8(low, v, high));
  }
}

// Block k of the output is the block that ends k * 64 bytes before the end
// of the input, its lanes reversed by one byte permute before the look-up.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void mapReversedWide(const std::uint8_t* table,
                                                                            const std::uint8_t* from, std::size_t n,
                                                                            std::uint8_t* to) {
  const __m512i low = _mm512_loadu_si512(table), high = _mm512_loadu_si512(table + 64);
  alignas(64) std::uint8_t iota[64];
  for (int j = 0; j < 64; ++j) iota[j] = static_cast<std::uint8_t>(j);
  const __m512i lanesUp = _mm512_load_si512(iota);
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t left = std::min<std::size_t>(n - i, 64);
    const std::uint8_t* block = from + (n - i - left);
    const __mmask64 lanes = lanesOf(left);
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, block);
    if (_mm512_movepi8_mask(v) != 0) {
      mapBytesReversedNarrow(table, block, left, to + i);
      continue;
    }
    // Lane j takes lane left - 1 - j (the lanes past `left` are not stored).
    const __m512i down = _mm512_sub_epi8(_mm512_set1_epi8(static_cast<char>(left - 1)), lanesUp);
    const __m512i reversed = _mm512_permutex2var_epi8(v, down, v);  // the same register both ways
    _mm512_mask_storeu_epi8(to + i, lanes, _mm512_permutex2var_epi8(low, reversed, high));
  }
}

// As mapWide, the bytes kept drawn together by one compress per block (out
// never passes i, so a whole block stored at out stays within the room).
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) std::size_t packWide(
    const std::uint8_t* table, const unsigned char* from, std::size_t n, std::uint8_t* to) {
  const __m512i low = _mm512_loadu_si512(table), high = _mm512_loadu_si512(table + 64);
  const __m512i lf = _mm512_set1_epi8('\n'), space = _mm512_set1_epi8(' '), tab = _mm512_set1_epi8('\t'),
                cr = _mm512_set1_epi8('\r');
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t left = n - i;
    const __mmask64 lanes = lanesOf(left);
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, from + i);
    if (_mm512_movepi8_mask(v) != 0) {
      out += packNarrow(table, from + i, std::min<std::size_t>(left, 64), to + out);
      continue;
    }
    const __m512i codes = _mm512_permutex2var_epi8(low, v, high);
    const __mmask64 layout = _mm512_cmpeq_epi8_mask(v, lf) | _mm512_cmpeq_epi8_mask(v, space) |
                             _mm512_cmpeq_epi8_mask(v, tab) | _mm512_cmpeq_epi8_mask(v, cr);
    const __mmask64 keep = lanes & ~layout;
    if (keep == ~__mmask64{0}) {
      _mm512_storeu_si512(to + out, codes);
      out += 64;
      continue;
    }
    const std::size_t kept = static_cast<std::size_t>(__builtin_popcountll(keep));
    _mm512_mask_storeu_epi8(to + out, lanesOf(kept), _mm512_maskz_compress_epi8(keep, codes));
    out += kept;
  }
  return out;
}
// In place: the bytes kept of a block are stored at or before the block,
// over bytes loaded already.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t dropWide(std::uint8_t* bytes,
                                                                                    std::size_t n,
                                                                                    std::uint8_t drop) {
  const __m512i dropped = _mm512_set1_epi8(static_cast<char>(drop));
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; i += 64) {
    const __mmask64 lanes = lanesOf(n - i);
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, bytes + i);
    const __mmask64 keep = lanes & ~_mm512_cmpeq_epi8_mask(v, dropped);
    const std::size_t kept = static_cast<std::size_t>(__builtin_popcountll(keep));
    if (keep == ~__mmask64{0}) {
      if (out != i) _mm512_storeu_si512(bytes + out, v);
    } else {
      _mm512_mask_storeu_epi8(bytes + out, lanesOf(kept), _mm512_maskz_compress_epi8(keep, v));
    }
    out += kept;
  }
  return out;
}
#endif

}  // namespace

void mapBytesNarrow(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
  for (std::size_t i = 0; i < n; ++i) to[i] = table[from[i]];
}

void mapBytesReversedNarrow(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
  for (std::size_t i = 0; i < n; ++i) to[i] = table[from[n - 1 - i]];
}

// Every byte is stored, and the write position only moves past kept bytes,
// so a layout byte is overwritten by the next one kept.
std::size_t packMappedNarrow(const std::uint8_t* table, const char* from, std::size_t n, std::uint8_t* to) {
  const auto* src = reinterpret_cast<const unsigned char*>(from);
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    to[out] = table[src[i]];
    out += isLayoutByte(src[i]) ? 0 : 1;
  }
  return out;
}

std::size_t dropBytesNarrow(std::uint8_t* bytes, std::size_t n, std::uint8_t drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bytes[kept] = bytes[i];
    kept += bytes[i] != drop ? 1 : 0;
  }
  return kept;
}

bool wideTablesRun() {
#if SEQCUT_WIDE_TABLES
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt");
  }();
  return runs;
#else
  return false;
#endif
}

void mapBytes(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
#if SEQCUT_WIDE_TABLES
  if (wideTablesRun()) {
    mapWide(table, from, n, to);
    return;
  }
#endif
  mapBytesNarrow(table, from, n, to);
}

void mapBytesReversed(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
#if SEQCUT_WIDE_TABLES
  if (wideTablesRun()) {
    mapReversedWide(table, from, n, to);
    return;
  }
#endif
  mapBytesReversedNarrow(table, from, n, to);
}

std::size_t packMapped(const std::uint8_t* table, const char* from, std::size_t n, std::uint8_t* to) {
#if SEQCUT_WIDE_TABLES
  if (wideTablesRun()) return packWide(table, reinterpret_cast<const unsigned char*>(from), n, to);
#endif
  return packMappedNarrow(table, from, n, to);
}

std::size_t dropBytes(std::uint8_t* bytes, std::size_t n, std::uint8_t drop) {
#if SEQCUT_WIDE_TABLES
  if (wideTablesRun()) return dropWide(bytes, n, drop);
#endif
  return dropBytesNarrow(bytes, n, drop);
}
