// Bytes mapped through a table of 256 entries, 64 at a time where the
// processor has the AVX-512 byte permutes (VBMI, VBMI2): a table look-up per
// byte runs at about one byte a cycle, the permute looks up 64 of them (those
// below 128, every letter) in one instruction. Elsewhere, and for blocks with
// a byte from 128 on, one byte at a time, with the same result.
#pragma once

#include <cstddef>
#include <cstdint>

/// True where the 64-byte paths run (decided once, from the processor).
bool wideTablesRun();

/// to[i] = table[from[i]] for i < n. `to` does not overlap `from`.
void mapBytes(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to);

/// to[i] = table[from[n - 1 - i]] for i < n: the bytes in reverse order.
/// `to` does not overlap `from`.
void mapBytesReversed(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to);

/// Copies table[b] for each byte b of from[0, n) that is not blank, TAB, CR
/// or LF to `to`, and returns how many it copied. `to` has room for n bytes
/// and does not overlap `from`; bytes of `to` past the count may be
/// overwritten.
std::size_t packMapped(const std::uint8_t* table, const char* from, std::size_t n, std::uint8_t* to);

/// Removes every `drop` byte from bytes[0, n) in place, keeping the order of
/// the others, and returns how many are left.
std::size_t dropBytes(std::uint8_t* bytes, std::size_t n, std::uint8_t drop);

/// The same one byte at a time, as they run where wideTablesRun() is false
/// (and for the tests, which hold both ways to the same results).
void mapBytesNarrow(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to);
void mapBytesReversedNarrow(const std::uint8_t* table, const std::uint8_t* from, std::size_t n, std::uint8_t* to);
std::size_t packMappedNarrow(const std::uint8_t* table, const char* from, std::size_t n, std::uint8_t* to);
std::size_t dropBytesNarrow(std::uint8_t* bytes, std::size_t n, std::uint8_t drop);
