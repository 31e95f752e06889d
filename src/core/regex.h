// POSIX extended regular expressions, compiled once and searched in place.
#pragma once

#include <regex.h>

#include <cstddef>
#include <optional>
#include <string>

class Regex {
 public:
  /// Compiles with REG_EXTENDED (plus REG_NOSUB when only a yes/no answer is
  /// needed). On failure ok() is false and error() holds regerror's text.
  explicit Regex(const std::string& pattern, bool noSub = false);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool ok() const { return compiled_; }
  const std::string& error() const { return error_; }
  const std::string& pattern() const { return pattern_; }

  /// Leftmost-longest match in text[from, length); text[length] must be '\0'.
  /// The search sees text+from as the start of its string, so "^" matches
  /// there unless notBol is set, and nothing before `from` is looked at.
  /// Returns the absolute [start, end) of the match.
  bool find(const char* text, std::size_t from, std::size_t length, bool notBol,
            std::size_t& start, std::size_t& end) const;

  /// True when the pattern matches anywhere in a NUL-terminated text.
  bool matches(const char* text) const;

  /// Patterns whose leftmost-longest match is known without the matcher:
  /// a text without special characters (`literal`), ".+" (`anyRun`: the first
  /// run of characters other than NUL) and ".*" (`anyRunOrEmpty`: the run,
  /// maybe empty, where the search starts).
  enum class Shortcut { none, literal, anyRun, anyRunOrEmpty };
  Shortcut shortcut() const { return shortcut_; }

 private:
  std::string pattern_;
  regex_t regex_{};
  bool compiled_ = false;
  std::string error_;
  Shortcut shortcut_ = Shortcut::none;
};
