#include "core/regex.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/byte_search.h"

namespace {
// A pattern made only of ordinary characters matches exactly its own text,
// so the leftmost-longest match is the leftmost occurrence.
bool isLiteral(const std::string& pattern) {
  if (pattern.empty()) return false;
  for (unsigned char c : pattern) {
    if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr || c == '\0') return false;
  }
  return true;
}
}  // namespace

Regex::Regex(const std::string& pattern, bool noSub) : pattern_(pattern) {
  int status = regcomp(&regex_, pattern.c_str(), REG_EXTENDED | (noSub ? REG_NOSUB : 0));
  if (status != 0) {
    char message[256];
    regerror(status, &regex_, message, sizeof message);
    error_ = message;
    return;
  }
  compiled_ = true;
  if (isLiteral(pattern)) {
    shortcut_ = Shortcut::literal;
  } else if (pattern == ".+") {
    shortcut_ = Shortcut::anyRun;
  } else if (pattern == ".*") {
    shortcut_ = Shortcut::anyRunOrEmpty;
  }
}

Regex::~Regex() {
  if (compiled_) regfree(&regex_);
}

bool Regex::find(const char* text, std::size_t from, std::size_t length, bool notBol,
                 std::size_t& start, std::size_t& end) const {
  if (!compiled_ || from > length) return false;
  switch (shortcut_) {
    case Shortcut::none:
      break;
    case Shortcut::literal: {
      auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
      const std::uint8_t* hit = findBytes(bytes + from, length - from,
                                          reinterpret_cast<const std::uint8_t*>(pattern_.data()),
                                          pattern_.size());
      if (hit == nullptr) return false;
      start = static_cast<std::size_t>(hit - bytes);
      end = start + pattern_.size();
      return true;
    }
    case Shortcut::anyRun:
    case Shortcut::anyRunOrEmpty: {
      // "." matches every character but NUL (newlines included), so ".+"
      // takes the first run of non-NUL characters and ".*" the run (maybe
      // empty) where the search starts.
      std::size_t i = from;
      if (shortcut_ == Shortcut::anyRun) {
        while (i < length && text[i] == '\0') ++i;
        if (i == length) return false;
      }
      const void* nul = std::memchr(text + i, '\0', length - i);
      start = i;
      end = nul == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
      return true;
    }
  }
  // REG_STARTEND bounds the search without measuring the rest of the text,
  // so a search per match stays linear in the sequence length.
  regmatch_t match[1];
  match[0].rm_so = 0;
  match[0].rm_eo = static_cast<regoff_t>(length - from);
  int flags = REG_STARTEND | (notBol ? REG_NOTBOL : 0);
  if (regexec(&regex_, text + from, 1, match, flags) != 0) return false;
  start = from + static_cast<std::size_t>(match[0].rm_so);
  end = from + static_cast<std::size_t>(match[0].rm_eo);
  return true;
}

bool Regex::matches(const char* text) const {
  return compiled_ && regexec(&regex_, text, 0, nullptr, 0) == 0;
}
