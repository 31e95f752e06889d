// What the GenBank and EMBL writers share: the source feature test, the base
// counts and the lower-case letters in groups of ten.
#pragma once

#include <cstdint>

#include <string_view>

#include "core/alphabet.h"
#include "core/char_writer.h"
#include "core/wrap.h"
#include "core/sequence.h"

/// True when one of the record's features has the key "source".
bool hasSourceFeature(const Sequence& record);

struct BaseCounts {
  unsigned long a = 0, c = 0, g = 0, t = 0;
};
/// Counts the first `length` positions (at most the record's codes; none
/// without an alphabet) whose symbols are A, C, G and T in either case.
BaseCounts countBases(const Sequence& record, std::uint32_t length);

/// Writes qualifier text from column 22, each line after `indent` (21
/// columns): a line longer than 59 characters is broken at the last blank
/// that lets it end by column 80 (readers join the lines of a value with one
/// blank), or cut at 59 where it has none; an empty line is `indent` alone.
/// Every line ends in LF. With FullLine::endsAtOnce (the GenBank layout) a
/// line of exactly 59 characters is followed by `indent` alone, as the full
/// line ends before its LF.
void writeQualifierLines(CharWriter& out, std::string_view text, std::string_view indent, FullLine full);

/// Writes the symbols of n codes at `to` in lower case, a blank before each
/// group of ten; returns the end of what was written (n + (n + 9) / 10 bytes).
char* putLowerCaseGroups(char* to, const Alphabet& alphabet, const std::uint8_t* codes, std::uint32_t n);
