#include "core/regex.h"

#include <re2/re2.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/byte_search.h"

namespace {

using ByteSet = std::bitset<256>;

// RE2 refuses counted repetitions above this bound; larger ones stay with the
// C library.
constexpr unsigned kMaxRe2Repeat = 1000;

// A pattern made only of ordinary characters matches exactly its own text,
// so the leftmost-longest match is the leftmost occurrence.
bool isLiteral(const std::string& pattern) {
  if (pattern.empty()) return false;
  for (unsigned char c : pattern) {
    if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr || c == '\0') return false;
  }
  return true;
}

// The bytes of a character class as the C library sees them (C locale).
bool classBytes(std::string_view name, ByteSet& bytes) {
  struct Class {
    const char* name;
    int (*test)(int);
  };
  static constexpr Class kClasses[] = {
      {"alpha", isalpha}, {"digit", isdigit}, {"alnum", isalnum}, {"upper", isupper},
      {"lower", islower}, {"space", isspace}, {"blank", isblank}, {"punct", ispunct},
      {"print", isprint}, {"graph", isgraph}, {"cntrl", iscntrl}, {"xdigit", isxdigit},
  };
  for (const Class& c : kClasses) {
    if (name != c.name) continue;
    for (int k = 0; k < 256; ++k)
      if (c.test(k)) bytes.set(static_cast<std::size_t>(k));
    return true;
  }
  return false;
}

// Recursive descent over the extended syntax as the C library reads it;
// anything whose meaning in RE2 is not certainly the same gives up.
class Translator {
 public:
  explicit Translator(const std::string& pattern) : p_(pattern) {}

  std::optional<std::vector<Regex::Token>> run() {
    if (p_.find('\0') != std::string::npos) return std::nullopt;
    if (!alternation() || i_ != p_.size()) return std::nullopt;
    if (!anchorsAtTheEdges()) return std::nullopt;
    return std::move(out_);
  }

 private:
  void syntax(std::string text) { out_.push_back({std::move(text), std::nullopt}); }
  void bytes(const ByteSet& set) { out_.push_back({"", set}); }
  void literal(unsigned char c) {
    ByteSet set;
    set.set(c);
    bytes(set);
  }
  bool more() const { return i_ < p_.size(); }

  // The C library lets "^" match after a newline that the pattern itself
  // consumed (and "$" before one), which RE2 never does: anchors go to RE2
  // only where nothing can be matched before "^" or after "$".
  bool anchorsAtTheEdges() const {
    auto isAnchorOr = [](const Regex::Token& t, const char* allowed) {
      if (t.set) return false;
      for (const char* a = allowed; *a != '\0'; ++a)
        if (t.syntax == std::string(1, *a)) return true;
      return false;
    };
    for (std::size_t k = 0; k < out_.size(); ++k) {
      if (out_[k].set) continue;
      if (out_[k].syntax == "^")
        for (std::size_t j = 0; j < k; ++j)
          if (!isAnchorOr(out_[j], "(|^")) return false;
      if (out_[k].syntax == "$")
        for (std::size_t j = k + 1; j < out_.size(); ++j)
          if (!isAnchorOr(out_[j], ")|$")) return false;
    }
    return true;
  }
  static bool isRepeat(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

  bool alternation() {
    if (!branch()) return false;
    while (more() && p_[i_] == '|') {
      ++i_;
      syntax("|");
      if (!branch()) return false;
    }
    return true;
  }

  // Empty branches and groups are left to the C library.
  bool branch() {
    bool any = false;
    while (more() && p_[i_] != '|' && p_[i_] != ')') {
      if (!piece()) return false;
      any = true;
    }
    return any;
  }

  bool piece() {
    bool repeatable = true;
    const char c = p_[i_];
    switch (c) {
      case '^':
      case '$':
        ++i_;
        syntax(std::string(1, c));
        repeatable = false;
        break;
      case '.': {
        // Every character but NUL, the newline included.
        ++i_;
        ByteSet set;
        set.set();
        set.reset(0);
        bytes(set);
        break;
      }
      case '[':
        if (!bracket()) return false;
        break;
      case '(':
        ++i_;
        syntax("(");
        if (!alternation() || !more() || p_[i_] != ')') return false;
        ++i_;
        syntax(")");
        break;
      case '\\': {
        if (i_ + 1 >= p_.size()) return false;
        const char d = p_[i_ + 1];
        // Only escaped special characters; the rest are back-references
        // and GNU operators (\1, \w, \<, \b, ...).
        if (std::strchr(".[]()*+?{}|^$\\", d) == nullptr) return false;
        i_ += 2;
        literal(static_cast<unsigned char>(d));
        break;
      }
      case '*':
      case '+':
      case '?':
      case '{':
      case '}':
      case ']':
        return false;
      default:
        ++i_;
        literal(static_cast<unsigned char>(c));
    }
    if (more() && isRepeat(p_[i_])) {
      if (!repeatable || !repeat()) return false;
      if (more() && isRepeat(p_[i_])) return false;  // stacked repetitions
    }
    return true;
  }

  bool number(unsigned& value) {
    std::size_t start = i_;
    value = 0;
    while (more() && p_[i_] >= '0' && p_[i_] <= '9') {
      value = value * 10 + static_cast<unsigned>(p_[i_] - '0');
      if (value > kMaxRe2Repeat) return false;
      ++i_;
    }
    return i_ > start;
  }

  bool repeat() {
    const char c = p_[i_++];
    if (c != '{') {
      syntax(std::string(1, c));
      return true;
    }
    unsigned low = 0, high = 0;
    if (!number(low)) return false;
    std::string text = "{" + std::to_string(low);
    if (more() && p_[i_] == ',') {
      ++i_;
      text += ",";
      if (more() && p_[i_] != '}') {
        if (!number(high) || high < low) return false;
        text += std::to_string(high);
      }
    }
    if (!more() || p_[i_] != '}') return false;
    ++i_;
    syntax(text + "}");
    return true;
  }

  bool bracket() {
    ++i_;  // '['
    bool negate = false;
    if (more() && p_[i_] == '^') {
      negate = true;
      ++i_;
    }
    ByteSet set;
    bool first = true;
    for (;;) {
      if (!more()) return false;
      const char c = p_[i_];
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (c == '[' && i_ + 1 < p_.size() && std::strchr(".=:", p_[i_ + 1]) != nullptr) {
        // Collating elements and equivalence classes stay with the C library.
        if (p_[i_ + 1] != ':') return false;
        std::size_t close = p_.find(":]", i_ + 2);
        if (close == std::string::npos) return false;
        if (!classBytes(std::string_view(p_).substr(i_ + 2, close - i_ - 2), set)) return false;
        i_ = close + 2;
        if (more() && p_[i_] == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') return false;
        continue;
      }
      const auto low = static_cast<unsigned char>(c);
      ++i_;
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        const auto high = static_cast<unsigned char>(p_[i_ + 1]);
        if (high == '[' || high < low) return false;
        i_ += 2;
        for (unsigned k = low; k <= high; ++k) set.set(k);
        if (more() && p_[i_] == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') return false;
      } else {
        set.set(low);
      }
    }
    if (negate) set.flip();
    bytes(set);
    return true;
  }

  const std::string& p_;
  std::size_t i_ = 0;
  std::vector<Regex::Token> out_;
};

void appendByte(std::string& out, unsigned k) {
  static const char* hex = "0123456789abcdef";
  out += "\\x{";
  out += hex[k >> 4];
  out += hex[k & 15];
  out += "}";
}

std::string classSyntax(const ByteSet& set) {
  if (set.none()) return "[^\\x{00}-\\x{ff}]";
  std::string out = "[";
  for (unsigned k = 0; k < 256;) {
    if (!set.test(k)) {
      ++k;
      continue;
    }
    unsigned end = k;
    while (end + 1 < 256 && set.test(end + 1)) ++end;
    appendByte(out, k);
    if (end > k) {
      out += "-";
      appendByte(out, end);
    }
    k = end + 1;
  }
  return out + "]";
}

enum class Bol { allowed, never };

// RE2 syntax for the tokens, each byte set first passed through `map`.
template <class Map>
std::string emit(const std::vector<Regex::Token>& tokens, Bol bol, Map map) {
  std::string out;
  for (const Regex::Token& t : tokens) {
    if (t.set) {
      out += classSyntax(map(*t.set));
    } else if (t.syntax == "^" && bol == Bol::never) {
      out += classSyntax(ByteSet());
    } else {
      out += t.syntax;
    }
  }
  return out;
}

std::unique_ptr<re2::RE2> compileRe2(const std::string& syntax) {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingLatin1);
  options.set_posix_syntax(true);
  options.set_longest_match(true);
  options.set_one_line(true);
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(syntax, options);
  if (!re->ok()) return nullptr;
  return re;
}

}  // namespace

std::optional<std::vector<Regex::Token>> translateToRe2(const std::string& pattern) {
  // Multibyte locales give brackets and "." other meanings.
  if (MB_CUR_MAX > 1) return std::nullopt;
  return Translator(pattern).run();
}

Regex::Regex(const std::string& pattern, Answer answer, Engine engine) : pattern_(pattern) {
  int status = regcomp(&regex_, pattern.c_str(), REG_EXTENDED | (answer == Answer::yesOrNo ? REG_NOSUB : 0));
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
  if (engine == Engine::posix) return;
  if (auto tokens = translateToRe2(pattern)) {
    tokens_ = std::move(*tokens);
    for (const Token& t : tokens_)
      if (!t.set && t.syntax == "^") anchoredAtStart_ = true;
    auto identity = [](const ByteSet& s) { return s; };
    re2_ = compileRe2(emit(tokens_, Bol::allowed, identity));
    if (re2_ && anchoredAtStart_) {
      re2NotBol_ = compileRe2(emit(tokens_, Bol::never, identity));
      if (!re2NotBol_) re2_.reset();
    }
  }
}

Regex::~Regex() {
  if (compiled_) regfree(&regex_);
}

namespace {
bool searchRe2(const re2::RE2& re, const char* text, std::size_t from, std::size_t length, std::size_t& start,
               std::size_t& end) {
  re2::StringPiece subject(text + from, length - from);
  re2::StringPiece match;
  if (!re.Match(subject, 0, subject.size(), re2::RE2::UNANCHORED, &match, 1)) return false;
  start = static_cast<std::size_t>(match.data() - text);
  end = start + match.size();
  return true;
}
}  // namespace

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
  if (re2_) return searchRe2(notBol && re2NotBol_ ? *re2NotBol_ : *re2_, text, from, length, start, end);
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

bool Regex::findCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t from, std::size_t length,
                      bool notBol, std::size_t& start, std::size_t& end) const {
  if (!re2_ || from > length) return false;
  if (codeAlphabet_ != &alphabet) {
    // A class of characters becomes the class of the codes that spell them.
    auto toCodes = [&](const ByteSet& chars) {
      ByteSet out;
      for (unsigned k = 0; k < 256; ++k)
        if (chars.test(static_cast<unsigned char>(alphabet.spelling[k]))) out.set(k);
      return out;
    };
    codeRe2_ = compileRe2(emit(tokens_, Bol::allowed, toCodes));
    codeRe2NotBol_ = anchoredAtStart_ ? compileRe2(emit(tokens_, Bol::never, toCodes)) : nullptr;
    codeAlphabet_ = &alphabet;
  }
  const re2::RE2* re = notBol && codeRe2NotBol_ ? codeRe2NotBol_.get() : codeRe2_.get();
  if (re == nullptr) return false;
  return searchRe2(*re, reinterpret_cast<const char*>(codes), from, length, start, end);
}

bool Regex::matches(const char* text) const {
  if (!compiled_) return false;
  if (re2_) return re2::RE2::PartialMatch(re2::StringPiece(text, std::strlen(text)), *re2_);
  return regexec(&regex_, text, 0, nullptr, 0) == 0;
}
