// POSIX extended regular expressions, compiled once and searched in place.
//
// A pattern whose every construct has the same meaning in RE2 (GNU's \w, \s,
// \b, \B, buffer anchors, and \< and \> where the letter beside them is
// known; collating elements and equivalence classes of one character;
// counted repetitions past RE2's limit written out in parts) is translated
// and compiled by RE2 alone, and searched in linear time. The rest
// (back-references, counts that write out more than 65536 copies, "^" or "$"
// inside a pattern and \< or \> beside a group) go to the C library, whose
// verdict and error text then decide whether the pattern is valid, once a
// bound on what its compiler would make of their repetitions holds. Groups
// nested more than 1000 deep are refused by both.
#pragma once

#include <regex.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/alphabet.h"

namespace re2 {
class RE2;
}

/// What keeps the matches of a pattern with open repetitions ("*", "+",
/// "{m,}") within reach of their start: every character such a repetition
/// takes is one of `runs`, and the rest of a match is at most `others`
/// characters. A match thus holds at most `others` characters outside
/// `runs`, and one that starts before a point and ends past a later one
/// covers the stretch between them, which then holds no more than that.
struct SpanBound {
  std::bitset<256> runs;
  std::size_t others = 0;
};

/// `bound` over the codes of `alphabet`: a code is in `runs` when the
/// character it spells is.
SpanBound spanOverCodes(const SpanBound& bound, const Alphabet& alphabet);

class Regex {
 public:
  /// Which matcher answers the searches: `automatic` takes RE2 where the
  /// pattern translates, `posix` always the C library (for comparisons).
  enum class Engine { automatic, posix };

  /// What the searches must tell: where each match lies, or only whether
  /// there is one (compiled with REG_NOSUB).
  enum class Answer { positions, yesOrNo };

  /// Compiles with REG_EXTENDED (plus REG_NOSUB for Answer::yesOrNo) or as
  /// its RE2 translation. On failure ok() is false and error() says why
  /// (regerror's text, or the bound the pattern passes).
  explicit Regex(const std::string& pattern, Answer answer = Answer::positions,
                 Engine engine = Engine::automatic);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool ok() const { return compiled_; }
  const std::string& error() const { return error_; }
  const std::string& pattern() const { return pattern_; }
  /// True when RE2 answers the searches of find().
  bool usesRe2() const { return re2_ != nullptr; }
  /// True when findCodes() can answer: RE2, and no word boundary (which is
  /// judged on the letters, not on their codes).
  bool searchesCodes() const { return re2_ != nullptr && !wordAssertions_; }

  /// Searches may run on several threads at once: each thread but the one
  /// that compiled the pattern searches with automata of its own, compiled
  /// at its first search (of the text, or of the codes of an alphabet).

  /// Leftmost-longest match in text[from, length); text[length] must be '\0'.
  /// A first search (notBol false) sees text+from as the start of its text:
  /// "^" matches there and nothing before `from` is looked at. A restart
  /// (notBol set) sees the text from `text` on: "^" never matches, and word
  /// boundaries at `from` are judged with the character before it.
  /// Returns the absolute [start, end) of the match.
  bool find(const char* text, std::size_t from, std::size_t length, bool notBol,
            std::size_t& start, std::size_t& end) const;

  /// The same search over the codes of a record of `alphabet`, giving the
  /// match find() gives in the text those codes spell (every code at or above
  /// the alphabet's size spells '\0'). Needs searchesCodes().
  bool findCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t from, std::size_t length,
                 bool notBol, std::size_t& start, std::size_t& end) const;

  /// True when the pattern matches anywhere in a NUL-terminated text.
  bool matches(const char* text) const;

  /// Patterns whose leftmost-longest match is known without the matcher:
  /// a text without special characters (`literal`), ".+" (`anyRun`: the first
  /// run of characters other than NUL) and ".*" (`anyRunOrEmpty`: the run,
  /// maybe empty, where the search starts).
  enum class Shortcut { none, literal, anyRun, anyRunOrEmpty };
  Shortcut shortcut() const { return shortcut_; }

  /// The most characters a match can take, whatever the text around it:
  /// known for a pattern RE2 answers (or a literal) whose repetitions are all
  /// counted ("?", "{m}", "{m,n}"); none under "*", "+" or "{m,}", or when the
  /// C library answers.
  std::optional<std::size_t> longestMatch() const { return longestMatch_; }

  /// The same bound for a pattern with open repetitions (a bounded one has
  /// empty `runs` and its longest match as `others`): known for a pattern RE2
  /// answers, unless its repetitions may take every letter (".+", "\w*",
  /// "[[:alpha:]]+"), whose matches may run as far as the text.
  std::optional<SpanBound> spanBound() const { return spanBound_; }

  /// One element of a translated pattern: RE2 syntax, or a set of bytes that
  /// one character of the text must belong to.
  struct Token {
    std::string syntax;           // used when `set` is empty
    std::optional<std::bitset<256>> set;
  };

 private:
  std::string pattern_;
  regex_t regex_{};
  bool posixCompiled_ = false;           // regex_ holds a compiled pattern
  bool compiled_ = false;
  std::string error_;
  Shortcut shortcut_ = Shortcut::none;
  std::vector<Token> tokens_;            // the translation, when there is one
  bool anchoredAtStart_ = false;         // the translation holds "^"
  bool wordAssertions_ = false;          // the translation holds "\b" or "\B"
  std::optional<std::size_t> longestMatch_;
  std::optional<SpanBound> spanBound_;
  std::unique_ptr<re2::RE2> re2_;        // over the text
  std::unique_ptr<re2::RE2> re2NotBol_;  // the same with "^" never matching
  // Over codes: compiled for the first alphabet asked about.
  mutable const Alphabet* codeAlphabet_ = nullptr;
  mutable std::unique_ptr<re2::RE2> codeRe2_;
  mutable std::unique_ptr<re2::RE2> codeRe2NotBol_;
  // The thread that compiled the pattern searches with the automata above;
  // the others with copies of their own, found by id_.
  std::uint64_t id_ = 0;
  std::thread::id owner_;

  // The automaton over the text (alphabet null) or over the codes of
  // `alphabet` this thread searches with; for a restart (notBol) the one
  // where "^" never matches. Null when it does not compile.
  const re2::RE2* automaton(const Alphabet* alphabet, bool notBol) const;
};

/// The translation of a POSIX extended regular expression (as the C library
/// reads it in the C locale) into RE2 tokens; none when some construct has no
/// certain equivalent. Only meaningful for patterns regcomp accepts.
std::optional<std::vector<Regex::Token>> translateToRe2(const std::string& pattern);
