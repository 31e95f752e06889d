// Options -C and -B: reverse complement of codes, assignment, features and name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/sequence.h"

/// Reverse-complements the record in place and appends "_C" to its name.
/// Without a complement table it warns and leaves the record unchanged.
void reverseComplement(Sequence& record);

/// Runs part(0), ..., part(count - 1), in any order and maybe several at
/// once on other threads; returns once every one has run.
using RunParts = std::function<void(std::size_t count, const std::function<void(std::size_t)>& part)>;

/// The same, with the codes turned round in parts of `partLength` positions
/// that `runParts` runs. Pre: partLength >= 1.
void reverseComplement(Sequence& record, const RunParts& runParts, std::size_t partLength);

/// Writes the reverse complement of codes[0, n) of `alphabet` to `to` (which
/// does not overlap `codes`).
void reverseComplementCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t n, std::uint8_t* to);
void reverseComplement(SequenceSet& set);
