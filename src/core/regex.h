// POSIX extended regular expressions, compiled once and searched in place.
//
// A pattern is compiled by the C library first (its verdict and its error
// text decide whether the pattern is valid). Patterns whose every construct
// has the same meaning in RE2 are then translated and searched by RE2, which
// runs in linear time; the rest (back-references, collating elements,
// equivalence classes, GNU operators, counted repetitions beyond RE2's limit
// and a few odd spellings) stay with the C library.
#pragma once

#include <regex.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/alphabet.h"

namespace re2 {
class RE2;
}

class Regex {
 public:
  /// Which matcher answers the searches: `automatic` takes RE2 where the
  /// pattern translates, `posix` always the C library (for comparisons).
  enum class Engine { automatic, posix };

  /// What the searches must tell: where each match lies, or only whether
  /// there is one (compiled with REG_NOSUB).
  enum class Answer { positions, yesOrNo };

  /// Compiles with REG_EXTENDED (plus REG_NOSUB for Answer::yesOrNo). On
  /// failure ok() is false and error() holds regerror's text.
  explicit Regex(const std::string& pattern, Answer answer = Answer::positions,
                 Engine engine = Engine::automatic);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool ok() const { return compiled_; }
  const std::string& error() const { return error_; }
  const std::string& pattern() const { return pattern_; }
  /// True when RE2 answers the searches of find() and findCodes().
  bool usesRe2() const { return re2_ != nullptr; }

  /// Leftmost-longest match in text[from, length); text[length] must be '\0'.
  /// The search sees text+from as the start of its string, so "^" matches
  /// there unless notBol is set, and nothing before `from` is looked at.
  /// Returns the absolute [start, end) of the match.
  bool find(const char* text, std::size_t from, std::size_t length, bool notBol,
            std::size_t& start, std::size_t& end) const;

  /// The same search over the codes of a record of `alphabet`, giving the
  /// match find() gives in the text those codes spell (every code at or above
  /// the alphabet's size spells '\0'). Needs usesRe2().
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

  /// One element of a translated pattern: RE2 syntax, or a set of bytes that
  /// one character of the text must belong to.
  struct Token {
    std::string syntax;           // used when `set` is empty
    std::optional<std::bitset<256>> set;
  };

 private:
  std::string pattern_;
  regex_t regex_{};
  bool compiled_ = false;
  std::string error_;
  Shortcut shortcut_ = Shortcut::none;
  std::vector<Token> tokens_;            // the translation, when there is one
  bool anchoredAtStart_ = false;         // the translation holds "^"
  std::unique_ptr<re2::RE2> re2_;        // over the text
  std::unique_ptr<re2::RE2> re2NotBol_;  // the same with "^" never matching
  // Over codes: compiled for the first alphabet asked about.
  mutable const Alphabet* codeAlphabet_ = nullptr;
  mutable std::unique_ptr<re2::RE2> codeRe2_;
  mutable std::unique_ptr<re2::RE2> codeRe2NotBol_;
};

/// The translation of a POSIX extended regular expression (as the C library
/// reads it in the C locale) into RE2 tokens; none when some construct has no
/// certain equivalent. Only meaningful for patterns regcomp accepts.
std::optional<std::vector<Regex::Token>> translateToRe2(const std::string& pattern);
