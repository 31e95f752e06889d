// Option -s: every match of a pattern in the sequence text, with flanks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/regex.h"
#include "core/sequence.h"
#include "ops/mismatch_search.h"

/// How the hits of -s and -a are walked and widened.
struct SearchRules {
  std::uint32_t before = 0;  // -b
  std::uint32_t after = 0;   // -e
  bool circular = false;     // --circular: hits and flanks may run on past the last position to the first
  bool cutFlanks = false;    // --cut-flanks: a flank that passes an end is cut there (else the hit ends the walk)
};

/// A piece's range in forward positions of its source, end exclusive. Under
/// --circular `from` may lie below 0 and `to` past the length: the range
/// wraps round the origin.
struct PieceRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

/// The finder the walk asks: the leftmost-longest match in text[from, limit)
/// (`notBol`: "^" does not hold at `from`), its absolute [start, end).
using Finder = std::function<bool(std::size_t from, std::size_t limit, bool notBol, std::size_t& start,
                                  std::size_t& end)>;

/// The text of one strand's search, for a walk that reads it in stretches.
struct SearchText {
  std::uint32_t length = 0;
  std::size_t longest = 0;  // the most positions a match can take
  // For matches of no bounded length (longest unused): what bounds their
  // reach, over the bytes the finders read.
  std::optional<SpanBound> span;
  // The text as the finders read it, when it is in memory whole; else null.
  const std::uint8_t* whole = nullptr;
  // Writes text[from, to) as the finders read it to `out`.
  std::function<void(std::size_t from, std::size_t to, std::uint8_t* out)> write;
  // A finder over `text`, which holds a stretch of the text as write() gives
  // it: its positions count from the stretch's start, and nothing before
  // the stretch is in view. Its finders may be called on several threads
  // at once, once one of them has answered a first search.
  std::function<Finder(const std::uint8_t* text)> finderOn;
};

/// Walks the hits of a text as walkHits() does with a linear walk, and
/// returns true; or returns false at once, having taken none (the text is
/// then walked by walkHits()). Lets the caller spread a long text's search
/// over threads.
using LongWalk = std::function<bool(const SearchText& text, const SearchRules& rules,
                                    const std::function<void(PieceRange)>& take)>;

/// Everything -s needs for a run: the compiled pattern, the rules and the
/// state kept from record to record.
struct PatternSearch {
  const Regex* regex = nullptr;          // the pattern as searched (after --iupac's rewrite)
  std::optional<std::string> letters;    // --mismatches: the pattern's letters
  std::uint32_t mismatches = 0;          // --mismatches K
  LetterRule letterRule = LetterRule::exact;  // iupac under --iupac
  bool bothStrands = false;              // --both-strands
  SearchRules rules;
  // Takes the pieces found so far (and leaves the set empty) once there are
  // handOnEvery of them, so that a record with a million hits is not held
  // whole. None: every piece stays in the result.
  std::function<void(SequenceSet&)> handOn;
  std::size_t handOnEvery = 4096;
  // Walks the hits of a linear search whose matches have a bounded length
  // or a SpanBound, when it takes the text. None: walkHits() walks every text.
  LongWalk walkLong;

  // Kept between records.
  const Alphabet* matcherAlphabet = nullptr;
  MismatchMatcher matcher;
  bool warnedNoComplement = false;
  // The room of a piece's name, taken back once the piece is written
  // (Run::finishGroup), for the name of the next.
  std::string nameRoom;
};

/// Walks the hits in a text of `length` positions the way the extractions take
/// them and calls take() with each piece's range. Linear: the first search
/// starts at `before` as the start of a line (at 0 with cutFlanks), each later
/// one where the last match ended (one further after an empty match); without
/// cutFlanks a match whose right flank would pass the end stops the walk.
/// Circular: the finder sees the text twice over (2 * length positions), the
/// walk starts at 0 and ends at the first match starting past the first copy,
/// a match is at most `length` long, and no later match runs on round the
/// origin into the first one.
void walkHits(std::uint32_t length, const SearchRules& rules, const Finder& find,
              const std::function<void(PieceRange)>& take);

/// One stretch of a walk cut along the text: walks as walkHits() does from
/// `from` (`notBol` for its first search) while the hits start before
/// `stop`, asking `find` only about text[.., min(length, stop + longest)),
/// where a match of at most `longest` positions that starts before `stop`
/// is found as in the whole text. take(start, end) gets each hit and ends
/// the walk by returning false. Returns where the walk's next search starts:
/// past the hit taken last (one further after an empty match), or `stop`
/// when no more hits start before it (searching on from there finds what a
/// search from the last point would).
/// Pre: from <= length + 1, stop <= length + 1.
std::size_t walkWindow(const Finder& find, std::size_t length, std::size_t longest, std::size_t from,
                       std::size_t stop, bool notBol, const std::function<bool(std::size_t, std::size_t)>& take);

/// Walks the matches of `regex` in text[0, length) (text[length] == '\0') by
/// the linear rules with the given flanks. Calls take(start, end) with the
/// match's absolute [start, end).
void forEachFlankedMatch(const char* text, std::uint32_t length, const Regex& regex,
                         std::uint32_t before, std::uint32_t after,
                         const std::function<void(std::uint32_t, std::uint32_t)>& take);

/// Builds the piece of `source` covering [from, to) (0-based), named
/// "<name>_<from+1>-<to>" or "<from+1>-<to>", with codes and assignment copied
/// and its origin set.
Sequence cutPiece(const Sequence& source, std::uint32_t from, std::uint32_t to);

/// The same for a range that may wrap round the origin (PieceRange); the name
/// then has FROM greater than TO ("plasmid_2681-6").
Sequence cutWrappedPiece(const Sequence& source, PieceRange range);

/// Appends one piece per hit in the symbols of every input sequence: its
/// forward pieces, then (bothStrands) its reverse-strand pieces.
void extractMatches(SequenceSet& result, const SequenceSet& input, PatternSearch& search);

/// Where the one hit of `search` in `record` is the whole record (".+" over
/// codes without the NUL byte's, one strand, linear, no flanks), makes the
/// record in place the piece extractMatches() would cut for it and returns
/// true: the piece's name, codes and assignment, its origin, and no comment
/// (moved into `commentRoom`, whose room the caller may give back to the
/// record once the piece is written) nor anything else a record carries.
/// Otherwise changes nothing and returns false.
bool becomeWholeHit(Sequence& record, const PatternSearch& search, std::string& commentRoom);

/// The plain search: forward strand, linear, flanks b and e.
void extractMatches(SequenceSet& result, const SequenceSet& input, const Regex& regex,
                    std::uint32_t before, std::uint32_t after);
