// Options -C and -B: reverse complement of codes, assignment, features and name.
#pragma once

#include "core/sequence.h"

/// Reverse-complements the record in place and appends "_C" to its name.
/// Without a complement table it warns and leaves the record unchanged.
void reverseComplement(Sequence& record);

/// Writes the reverse complement of codes[0, n) of `alphabet` to `to` (which
/// does not overlap `codes`).
void reverseComplementCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, std::uint8_t* to);
void reverseComplement(SequenceSet& set);
