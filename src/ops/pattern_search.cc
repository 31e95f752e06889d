#include "ops/pattern_search.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_search.h"
#include "core/diag.h"
#include "ops/reverse_complement.h"

namespace {

// The literal patterns asked of the codes themselves, without spelling the
// sequence out: the same matches as in the spelled text, because every code
// below the alphabet's size spells a different symbol and the NUL byte's code
// (the size; no code lies beyond it) spells '\0'. None when the pattern has
// no shortcut.
std::optional<Finder> shortcutFinder(const Alphabet& alphabet, const std::uint8_t* codes, const Regex& regex) {
  switch (regex.shortcut()) {
    case Regex::Shortcut::none:
      return std::nullopt;
    case Regex::Shortcut::anyRun:
    case Regex::Shortcut::anyRunOrEmpty:
      return std::nullopt;  // asked through AnyRun
    case Regex::Shortcut::literal: {
      std::string wanted;
      for (char c : regex.pattern()) {
        std::size_t k = alphabet.symbols.find(c);
        if (k == std::string::npos || k >= alphabet.size) {
          // A character no code spells: no match.
          return Finder([](std::size_t, std::size_t, bool, std::size_t&, std::size_t&) { return false; });
        }
        wanted.push_back(static_cast<char>(k));
      }
      return Finder([=](std::size_t from, std::size_t limit, bool, std::size_t& start, std::size_t& end) {
        const std::uint8_t* hit = findBytes(codes + from, limit - from,
                                            reinterpret_cast<const std::uint8_t*>(wanted.data()), wanted.size());
        if (hit == nullptr) return false;
        start = static_cast<std::size_t>(hit - codes);
        end = start + wanted.size();
        return true;
      });
    }
  }
  return std::nullopt;
}

void cutInto(Sequence& piece, const Sequence& source, std::uint32_t from, std::uint32_t to);

// walkHits for any finder and taker: the search of every record calls them
// directly, without std::function between.
template <class Find, class Take>
void walkHitsWith(std::uint32_t length, const SearchRules& rules, const Find& find, const Take& take) {
  const std::int64_t b = rules.before, e = rules.after;
  std::size_t start = 0, end = 0;
  if (rules.circular) {
    if (length == 0) return;
    // Hits must not overlap round the circle either: once the first hit is
    // known, no later one may run on into it.
    std::size_t limit = std::size_t{length} * 2;
    std::size_t from = 0;
    bool first = true;
    bool warnedTooLong = false;
    while (from < length && find(from, limit, !first, start, end)) {
      if (start >= length) return;  // the first hit again, one turn on
      // A hit is at most one turn: the longest match within that turn.
      if (end - start > length && !find(start, start + length, !first || start != 0, start, end)) return;
      if (start >= length) return;
      if (first) limit = start + std::size_t{length};
      // Flanks may go round the circle more than once, but a piece holds at
      // most 4294967295 letters.
      const std::int64_t letters = static_cast<std::int64_t>(end - start) + b + e;
      if (letters > std::int64_t{UINT32_MAX}) {
        if (!warnedTooLong)
          warn("extractMatches", "A piece of %lld letters (hit at %zu with its flanks) is longer than 4294967295 "
               "letters; such hits are skipped.\n", static_cast<long long>(letters), start + 1);
        warnedTooLong = true;
      } else {
        take({static_cast<std::int64_t>(start) - b, static_cast<std::int64_t>(end) + e});
      }
      from = start == end ? end + 1 : end;
      first = false;
    }
    return;
  }
  if (!rules.cutFlanks && rules.before > length) return;
  std::size_t from = rules.cutFlanks ? 0 : rules.before;
  bool first = true;
  while (from <= length && find(from, length, !first, start, end)) {
    std::int64_t to = static_cast<std::int64_t>(end) + e;
    std::int64_t begin = static_cast<std::int64_t>(start) - b;
    if (rules.cutFlanks) {
      if (to > length) to = length;
      if (begin < 0) begin = 0;
    } else if (to > length) {
      return;
    }
    take({begin, to});
    from = start == end ? end + 1 : end;
    first = false;
  }
}

enum class Strand { forward, reverse };

// ".+" and ".*" asked of the codes: the run of codes other than the NUL
// byte's where the search starts (".+" first skips those).
struct AnyRun {
  const std::uint8_t* codes;
  std::uint8_t nul;
  bool orEmpty;
  bool operator()(std::size_t from, std::size_t limit, bool, std::size_t& start, std::size_t& end) const {
    std::size_t i = from;
    if (!orEmpty) {
      while (i < limit && codes[i] == nul) ++i;
      if (i == limit) return false;
    }
    const void* stop = std::memchr(codes + i, nul, limit - i);
    start = i;
    end = stop == nullptr ? limit : static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - codes);
    return true;
  }
};

// Cuts the piece of one hit of one strand of `source`.
inline __attribute__((always_inline)) void takeHit(const Sequence& source, PatternSearch& search, Strand strand,
                                                   std::uint32_t length, SequenceSet& result, PieceRange range) {
  if (strand == Strand::forward) {
    if (range.from >= 0 && range.to <= length && range.from <= range.to) {
      Sequence& piece = result.sequences.emplace_back();
      // The name is built in the room of a piece written before.
      piece.name.emplace(std::move(search.nameRoom));
      cutInto(piece, source, static_cast<std::uint32_t>(range.from), static_cast<std::uint32_t>(range.to));
    } else {
      result.sequences.push_back(cutWrappedPiece(source, range));
    }
  } else {
    // A reverse hit is the stretch -C would turn round: cut forward, then
    // turned, so that name, codes and assignment come out as -C makes them.
    Sequence piece = cutWrappedPiece(source, {std::int64_t{length} - range.to, std::int64_t{length} - range.from});
    reverseComplement(piece);
    result.sequences.push_back(std::move(piece));
  }
  if (search.handOn && result.sequences.size() >= search.handOnEvery) search.handOn(result);
}

// Cuts the piece of every hit the walk finds in one strand of `source`.
template <class Find>
void cutHits(const Sequence& source, PatternSearch& search, Strand strand, std::uint32_t length,
             SequenceSet& result, const Find& find) {
  // Inlined into the walk: called, the range went through memory and the
  // first test waited on it.
  walkHitsWith(length, search.rules, find, [&](PieceRange range) __attribute__((always_inline)) {
    takeHit(source, search, strand, length, result, range);
  });
}

// Hands the search of one strand to search.walkLong (which may spread a long
// record's search over threads) when its matches have a bounded length or
// reach (a SpanBound); false when the walk did not take it (nothing was cut
// then).
bool walkLong(const Sequence& source, PatternSearch& search, Strand strand, SequenceSet& result) {
  const Alphabet& alphabet = *source.alphabet;
  const std::uint32_t length = source.length;
  const std::uint8_t* sourceCodes = source.codes.data();
  // Which matcher answers, and the text it reads: the codes (of the strand)
  // or, for the C library's matcher and for RE2's word boundaries (judged on
  // the letters), the text spelled out.
  enum class Matcher { letters, shortcut, codes, spelled };
  Matcher kind = Matcher::spelled;
  // The most positions a match can take; none when it is not bounded.
  std::optional<std::size_t> longest;
  // Else what bounds its reach, over the bytes the finder reads.
  std::optional<SpanBound> span;
  if (search.letters) {
    if (search.matcherAlphabet != &alphabet) {
      search.matcher = mismatchMatcherForCodes(*search.letters, search.mismatches, search.letterRule, alphabet);
      search.matcherAlphabet = &alphabet;
    }
    kind = Matcher::letters;
    longest = search.matcher.length;
  } else if (search.regex->shortcut() == Regex::Shortcut::literal) {
    kind = Matcher::shortcut;
    longest = search.regex->pattern().size();
  } else if (search.regex->shortcut() == Regex::Shortcut::none) {
    kind = search.regex->searchesCodes() ? Matcher::codes : Matcher::spelled;
    longest = search.regex->longestMatch();
    if (!longest && search.regex->spanBound())
      span = kind == Matcher::codes ? spanOverCodes(*search.regex->spanBound(), alphabet) : *search.regex->spanBound();
  }
  if (!longest && !span) return false;
  const MismatchMatcher& matcher = search.matcher;
  const Regex& regex = *search.regex;
  SearchText text;
  text.length = length;
  text.longest = longest.value_or(0);
  text.span = span;
  if (strand == Strand::forward && kind != Matcher::spelled) text.whole = sourceCodes;
  // A finder over `stretch`, which holds what the matcher reads.
  text.finderOn = [kind, &matcher, &regex, &alphabet](const std::uint8_t* stretch) -> Finder {
    switch (kind) {
      case Matcher::letters:
        return [&matcher, stretch](std::size_t from, std::size_t limit, bool, std::size_t& start, std::size_t& end) {
          return findWithMismatches(matcher, stretch, from, limit, start, end);
        };
      case Matcher::shortcut:
        return *shortcutFinder(alphabet, stretch, regex);
      case Matcher::codes:
        return [&regex, &alphabet, stretch](std::size_t from, std::size_t limit, bool notBol, std::size_t& start,
                                            std::size_t& end) {
          return regex.findCodes(alphabet, stretch, from, limit, notBol, start, end);
        };
      case Matcher::spelled:
        break;
    }
    return [&regex, stretch](std::size_t from, std::size_t limit, bool notBol, std::size_t& start, std::size_t& end) {
      return regex.find(reinterpret_cast<const char*>(stretch), from, limit, notBol, start, end);
    };
  };
  // Writes what the matcher reads of the strand's [from, to).
  text.write = [kind, strand, length, sourceCodes, &alphabet](std::size_t from, std::size_t to, std::uint8_t* out) {
    if (to == from) return;
    if (strand == Strand::reverse) {
      reverseComplementCodes(alphabet, sourceCodes + (length - to), to - from, out);
    } else {
      std::memcpy(out, sourceCodes + from, to - from);
    }
    if (kind == Matcher::spelled)
      for (std::size_t i = 0; i < to - from; ++i) out[i] = static_cast<std::uint8_t>(alphabet.spelling[out[i]]);
  };
  const std::function<void(PieceRange)> take = [&](PieceRange range) {
    takeHit(source, search, strand, length, result, range);
  };
  return search.walkLong(text, search.rules, take);
}

void searchStrand(const Sequence& source, PatternSearch& search, Strand strand, SequenceSet& result) {
  const Alphabet& alphabet = *source.alphabet;
  const std::uint32_t length = source.length;
  const bool circular = search.rules.circular;
  const std::size_t textLength = circular ? std::size_t{length} * 2 : length;
  if (!circular && search.walkLong && walkLong(source, search, strand, result)) return;

  ByteVector own;
  const std::uint8_t* codes = source.codes.data();
  if (strand == Strand::reverse || circular) {
    own.resizeUninitialized(textLength);
    std::uint8_t* out = own.data();
    if (strand == Strand::reverse) {
      reverseComplementCodes(alphabet, codes, length, out);
    } else {
      std::memcpy(out, codes, length);
    }
    if (circular) std::memcpy(out + length, out, length);
    codes = own.data();
  }

  // Each finder is handed to the walk as itself, so that a search over a
  // million reads calls it directly.
  auto walk = [&](const auto& find) { cutHits(source, search, strand, length, result, find); };
  if (search.letters) {
    if (search.matcherAlphabet != &alphabet) {
      search.matcher = mismatchMatcherForCodes(*search.letters, search.mismatches, search.letterRule, alphabet);
      search.matcherAlphabet = &alphabet;
    }
    const MismatchMatcher& matcher = search.matcher;
    walk([&](std::size_t from, std::size_t limit, bool, std::size_t& start, std::size_t& end) {
      return findWithMismatches(matcher, codes, from, limit, start, end);
    });
  } else if (search.regex->shortcut() == Regex::Shortcut::anyRun ||
             search.regex->shortcut() == Regex::Shortcut::anyRunOrEmpty) {
    walk(AnyRun{codes, alphabet.size, search.regex->shortcut() == Regex::Shortcut::anyRunOrEmpty});
  } else if (auto shortcut = shortcutFinder(alphabet, codes, *search.regex)) {
    walk(*shortcut);
  } else if (search.regex->searchesCodes()) {
    const Regex& regex = *search.regex;
    walk([&](std::size_t from, std::size_t limit, bool notBol, std::size_t& start, std::size_t& end) {
      return regex.findCodes(alphabet, codes, from, limit, notBol, start, end);
    });
  } else {
    // The C library's matcher needs the text spelled out.
    std::string spelled(textLength, '\0');
    for (std::size_t i = 0; i < textLength; ++i) spelled[i] = alphabet.spelling[codes[i]];
    const Regex& regex = *search.regex;
    walk([&](std::size_t from, std::size_t limit, bool notBol, std::size_t& start, std::size_t& end) {
      return regex.find(spelled.c_str(), from, limit, notBol, start, end);
    });
  }
}

std::uint64_t wrap(std::int64_t position, std::uint32_t length) {
  std::int64_t r = position % static_cast<std::int64_t>(length);
  return static_cast<std::uint64_t>(r < 0 ? r + length : r);
}

}  // namespace

void walkHits(std::uint32_t length, const SearchRules& rules, const Finder& find,
              const std::function<void(PieceRange)>& take) {
  walkHitsWith(length, rules, find, take);
}

std::size_t walkWindow(const Finder& find, std::size_t length, std::size_t longest, std::size_t from,
                       std::size_t stop, bool notBol, const std::function<bool(std::size_t, std::size_t)>& take) {
  // A match starting before `stop` ends before stop + longest: the text
  // past that point is not looked at, and no assertion sees the cut end.
  const std::size_t limit = longest >= length || stop >= length - longest ? length : stop + longest;
  std::size_t start = 0, end = 0;
  while (from < stop && from <= length) {
    if (!find(from, limit, notBol, start, end) || start >= stop) return stop;
    const std::size_t next = start == end ? end + 1 : end;
    if (!take(start, end)) return next;
    from = next;
    notBol = true;
  }
  return from;
}

void forEachFlankedMatch(const char* text, std::uint32_t length, const Regex& regex, std::uint32_t before,
                         std::uint32_t after, const std::function<void(std::uint32_t, std::uint32_t)>& take) {
  SearchRules rules;
  rules.before = before;
  rules.after = after;
  walkHits(length, rules,
           [&](std::size_t from, std::size_t limit, bool notBol, std::size_t& start, std::size_t& end) {
             return regex.find(text, from, limit, notBol, start, end);
           },
           [&](PieceRange range) {
             take(static_cast<std::uint32_t>(range.from + before), static_cast<std::uint32_t>(range.to - after));
           });
}

namespace {

// cutPiece() into a piece made empty: the set being cut into holds it already
// (a name it holds is emptied and built in its room).
void cutInto(Sequence& piece, const Sequence& source, std::uint32_t from, std::uint32_t to) {
  // "<name>_<from+1>-<to>", built in place.
  std::string& name = piece.name ? *piece.name : piece.name.emplace();
  // The room for the longest such name first, then filled: the numbers are
  // written in the name itself (copied from a buffer of their own, the copy
  // waited on the digits just stored).
  const std::size_t stem = source.name ? source.name->size() + 1 : 0;
  name.resize(stem + 2 * (std::numeric_limits<std::uint32_t>::digits10 + 1) + 1);
  char* p = name.data();
  if (source.name) {
    std::memcpy(p, source.name->data(), stem - 1);
    p[stem - 1] = '_';
  }
  char* const end = p + name.size();
  p = std::to_chars(p + stem, end, static_cast<std::uint64_t>(from) + 1).ptr;
  *p++ = '-';
  p = std::to_chars(p, end, to).ptr;
  name.resize(static_cast<std::size_t>(p - name.data()));
  piece.alphabet = source.alphabet;
  piece.length = to - from;
  // The piece shares its source's bytes until one of them is changed.
  if (source.hasCodes()) piece.codes.assignSlice(source.codes, from, to);
  if (source.assignment) piece.assignment = source.assignment->substr(from, to - from);
  piece.assignmentKind = source.assignmentKind;
  PieceOrigin& origin = piece.origin.emplace();
  if (source.name) origin.source = *source.name;
  origin.start = from;
  origin.end = to;
}

}  // namespace

Sequence cutPiece(const Sequence& source, std::uint32_t from, std::uint32_t to) {
  Sequence piece;
  cutInto(piece, source, from, to);
  return piece;
}

Sequence cutWrappedPiece(const Sequence& source, PieceRange range) {
  const std::uint32_t length = source.length;
  if (range.from >= 0 && range.to <= length && range.from <= range.to)
    return cutPiece(source, static_cast<std::uint32_t>(range.from), static_cast<std::uint32_t>(range.to));
  Sequence piece;
  const std::uint64_t first = wrap(range.from, length), last = wrap(range.to - 1, length);
  std::string name = std::to_string(first + 1) + "-" + std::to_string(last + 1);
  piece.name = source.name ? *source.name + "_" + name : name;
  piece.alphabet = source.alphabet;
  piece.length = static_cast<std::uint32_t>(range.to - range.from);
  if (source.hasCodes()) piece.codes.resizeUninitialized(piece.length);
  if (source.assignment) piece.assignment.emplace(piece.length, ' ');
  for (std::uint32_t i = 0; i < piece.length; ++i) {
    const std::uint64_t k = wrap(range.from + i, length);
    if (source.hasCodes()) piece.codes.data()[i] = source.codes.data()[k];
    if (source.assignment) (*piece.assignment)[i] = (*source.assignment)[k];
  }
  piece.assignmentKind = source.assignmentKind;
  // Across the origin the origin runs on past the source's end.
  piece.origin = PieceOrigin{source.name.value_or(""), first, first + piece.length, false, {}};
  return piece;
}

bool becomeWholeHit(Sequence& record, const PatternSearch& search, std::string& commentRoom) {
  if (search.regex == nullptr || search.regex->shortcut() != Regex::Shortcut::anyRun || search.letters ||
      search.bothStrands || search.rules.circular || search.rules.before != 0 || search.rules.after != 0)
    return false;
  const std::uint32_t length = record.length;
  if (!record.hasCodes() || record.codes.size() != length || record.alphabet == nullptr) return false;
  const Codes& codes = record.codes;
  if (std::memchr(codes.data(), record.alphabet->size, length) != nullptr) return false;
  // What cutInto() makes of [0, length), in the record's own room.
  const bool named = record.name.has_value();
  PieceOrigin& origin = record.origin.emplace();
  if (named) origin.source = *record.name;
  origin.end = length;
  // "<name>_1-<length>", or "1-<length>" without a name.
  std::string& name = named ? *record.name : record.name.emplace();
  char digits[std::numeric_limits<std::uint32_t>::digits10 + 5];
  char* p = digits;
  if (named) *p++ = '_';
  *p++ = '1';
  *p++ = '-';
  p = std::to_chars(p, std::end(digits), length).ptr;
  name.append(digits, static_cast<std::size_t>(p - digits));
  if (record.assignment && record.assignment->size() > length) record.assignment->resize(length);
  if (record.comment) {
    commentRoom.swap(*record.comment);
    record.comment.reset();
  }
  record.features.reset();
  record.nbrfType.clear();
  record.topology.reset();
  record.definition.reset();
  record.version.reset();
  return true;
}

void extractMatches(SequenceSet& result, const SequenceSet& input, PatternSearch& search) {
  for (const Sequence& source : input.sequences) {
    if (!source.hasCodes()) continue;
    searchStrand(source, search, Strand::forward, result);
    if (!search.bothStrands) continue;
    if (!source.alphabet->hasComplement()) {
      if (!search.warnedNoComplement)
        warn("extractMatches", "Complement not defined; --both-strands searches the forward strand only.\n");
      search.warnedNoComplement = true;
      continue;
    }
    searchStrand(source, search, Strand::reverse, result);
  }
}

void extractMatches(SequenceSet& result, const SequenceSet& input, const Regex& regex, std::uint32_t before,
                    std::uint32_t after) {
  PatternSearch search;
  search.regex = &regex;
  search.rules.before = before;
  search.rules.after = after;
  extractMatches(result, input, search);
}
