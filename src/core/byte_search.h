// Finding a short byte string in a long one.
#pragma once

#include <cstddef>
#include <cstdint>

/// The first occurrence of needle[0, m) in haystack[0, n), or nullptr; m > 0.
/// Filters 16 positions at a time by the needle's first and last bytes and
/// compares only where both agree, which stays fast on the small alphabets of
/// sequence codes where general-purpose searches slow down.
const std::uint8_t* findBytes(const std::uint8_t* haystack, std::size_t n, const std::uint8_t* needle,
                              std::size_t m);
