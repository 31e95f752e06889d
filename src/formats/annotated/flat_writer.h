// What the GenBank and EMBL writers share: the source feature test, the base
// counts and the lower-case letters in groups of ten.
#pragma once

#include <cstdint>

#include "core/alphabet.h"
#include "core/sequence.h"

/// True when one of the record's features has the key "source".
bool hasSourceFeature(const Sequence& record);

struct BaseCounts {
  unsigned long a = 0, c = 0, g = 0, t = 0;
};
/// Counts the first `length` positions (at most the record's codes; none
/// without an alphabet) whose symbols are A, C, G and T in either case.
BaseCounts countBases(const Sequence& record, std::uint32_t length);

/// Writes the symbols of n codes at `to` in lower case, a blank before each
/// group of ten; returns the end of what was written (n + (n + 9) / 10 bytes).
char* putLowerCaseGroups(char* to, const Alphabet& alphabet, const std::uint8_t* codes, std::uint32_t n);
