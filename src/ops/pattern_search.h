// Option -s: every match of a pattern in the sequence text, with flanks.
#pragma once

#include <cstdint>
#include <functional>

#include "core/regex.h"
#include "core/sequence.h"

/// Walks the matches of `regex` in text[0, length) (text[length] == '\0') the
/// way the extractions take them: the first search starts at offset `before`
/// as the start of a line, each later one where the last match ended; a match
/// whose right flank would pass the end stops the walk. After an empty match
/// the next search starts one position further on.
/// Calls take(start, end) with the match's absolute [start, end).
void forEachFlankedMatch(const char* text, std::uint32_t length, const Regex& regex,
                         std::uint32_t before, std::uint32_t after,
                         const std::function<void(std::uint32_t, std::uint32_t)>& take);

/// Builds the piece of `source` covering [from, to) (0-based), named
/// "<name>_<from+1>-<to>" or "<from+1>-<to>", with codes and assignment copied.
Sequence cutPiece(const Sequence& source, std::uint32_t from, std::uint32_t to);

/// Appends one piece per match in the symbols of every input sequence.
void extractMatches(SequenceSet& result, const SequenceSet& input, const Regex& regex,
                    std::uint32_t before, std::uint32_t after);
