#include "core/regex.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/byte_search.h"

namespace {

using ByteSet = std::bitset<256>;

// RE2 refuses a counted repetition whose counts, multiplied along the
// repetitions it lies in, pass this bound; larger counts are written out as
// several repetitions within it ("a{2500}" as "a{1000}a{1000}a{500}"), up to
// the C library's largest count and kMaxCopies copies in all.
constexpr unsigned kMaxRe2Repeat = 1000;
constexpr unsigned kMaxCount = 32767;  // RE_DUP_MAX

// Groups (and repetitions stacked on one piece) nested deeper than this are
// refused before either engine sees them: the C library's compiler recurses
// once per level and overflows the stack some thousands of levels down.
constexpr std::size_t kMaxNesting = 1000;

// What RE2 may spend on one pattern: its program and the cache of its
// automaton. A large alternation (a thousand words of eight letters) needs a
// few tens of megabytes of cache to run as an automaton; with RE2's default
// of 8 MB it falls back to a simulation a hundred times slower.
constexpr std::int64_t kRe2MaxMemory = std::int64_t{256} << 20;

// The C library's compiler writes every counted repetition out in copies (and
// "+" as two), and an optional run of K copies ("a{1,K}") costs it about K * K
// entries of 8 bytes: bounds on both keep a pattern it is given to a few
// hundred megabytes ("[ab]{1,30000}" would take 7 GB).
constexpr double kMaxCopies = 65536;
constexpr double kMaxOptionalCost = double{1 << 24};

// Bytes that make words for \w, \b, \<, \> and \B (C locale).
ByteSet wordBytes() {
  ByteSet set;
  for (int k = 0; k < 128; ++k)
    if (std::isalnum(k) || k == '_') set.set(static_cast<std::size_t>(k));
  return set;
}

ByteSet spaceBytes() {
  ByteSet set;
  for (int k = 0; k < 256; ++k)
    if (std::isspace(k)) set.set(static_cast<std::size_t>(k));
  return set;
}

// The end of the bracket expression that opens at p[i] ('['): one past its
// closing ']', or npos when it does not close. "]" first (after an optional
// "^") is a member; "[:", "[." and "[=" open items that end in ":]", ".]" and
// "=]".
std::size_t bracketEnd(std::string_view p, std::size_t i) {
  std::size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  if (j < p.size() && p[j] == ']') ++j;
  while (j < p.size() && p[j] != ']') {
    if (p[j] == '[' && j + 1 < p.size() && std::strchr(":.=", p[j + 1]) != nullptr) {
      const char closer[] = {p[j + 1], ']', '\0'};
      std::size_t close = p.find(closer, j + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      j = close + 2;
    } else {
      ++j;
    }
  }
  return j < p.size() ? j + 1 : std::string_view::npos;
}

bool isRepeatChar(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

// How deep groups nest, a run of repetitions stacked on one piece counting as
// that many levels more.
std::size_t nestingDepth(std::string_view p) {
  std::size_t depth = 0, deepest = 0, stacked = 0;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '[') {
      std::size_t end = bracketEnd(p, i);
      if (end == std::string_view::npos) break;
      i = end;
      stacked = 0;
      continue;
    }
    if (isRepeatChar(c)) {
      ++stacked;
      deepest = std::max(deepest, depth + stacked);
      if (c == '{') {
        std::size_t close = p.find('}', i);
        i = close == std::string_view::npos ? p.size() : close + 1;
      } else {
        ++i;
      }
      continue;
    }
    stacked = 0;
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '(') deepest = std::max(deepest, ++depth);
    if (c == ')' && depth > 0) --depth;
    ++i;
  }
  return deepest;
}

// An estimate of what the C library's compiler makes of a pattern: the
// copies it writes out and the cost of its optional runs. Only the structure
// counts; anything it does not know costs one copy.
class CompileCost {
 public:
  explicit CompileCost(std::string_view pattern) : p_(pattern) {}

  bool withinBounds() {
    const Part whole = alternation();
    return whole.copies <= kMaxCopies + static_cast<double>(p_.size()) && whole.optional <= kMaxOptionalCost;
  }

 private:
  struct Part {
    double copies = 0;
    double optional = 0;
    bool empty = true;  // may match the empty string
  };

  bool more() const { return i_ < p_.size(); }

  Part alternation() {
    Part all = branch();
    while (more() && p_[i_] == '|') {
      ++i_;
      const Part next = branch();
      all.copies += next.copies;
      all.optional += next.optional;
      all.empty = all.empty || next.empty;
    }
    return all;
  }

  Part branch() {
    Part all;
    while (more() && p_[i_] != '|' && p_[i_] != ')') {
      const Part next = piece();
      all.copies += next.copies;
      all.optional += next.optional;
      all.empty = all.empty && next.empty;
    }
    return all;
  }

  Part piece() {
    Part part{1, 0, false};
    const char c = p_[i_];
    if (c == '(') {
      ++i_;
      part = alternation();
      part.copies += 1;
      if (more()) ++i_;  // ')'
    } else if (c == '[') {
      std::size_t end = bracketEnd(p_, i_);
      i_ = end == std::string_view::npos ? p_.size() : end;
    } else if (c == '\\') {
      // A back-reference may match nothing.
      if (i_ + 1 < p_.size() && p_[i_ + 1] >= '1' && p_[i_ + 1] <= '9') part.empty = true;
      i_ = std::min(p_.size(), i_ + 2);
    } else {
      if (c == '^' || c == '$') part.empty = true;
      ++i_;
    }
    while (more() && isRepeatChar(p_[i_])) repeat(part);
    return part;
  }

  double number() {
    double value = 0;
    while (more() && p_[i_] >= '0' && p_[i_] <= '9') value = value * 10 + (p_[i_++] - '0');
    return value;
  }

  void repeat(Part& part) {
    const char c = p_[i_++];
    if (c == '*' || c == '?') {
      part.copies += 1;
      part.empty = true;
      return;
    }
    if (c == '+') {
      part.copies = part.copies * 2 + 1;
      part.optional *= 2;
      return;
    }
    double low = number(), high = low;
    if (more() && p_[i_] == ',') {
      ++i_;
      high = more() && p_[i_] >= '0' && p_[i_] <= '9' ? number() : low + 1;
    }
    if (more() && p_[i_] == '}') ++i_;
    high = std::max(high, low);
    // Each optional copy may be skipped to any later one; when a copy may
    // match nothing, every copy may be skipped to any other.
    const double run = part.empty ? high * part.copies : (high - low) * part.copies;
    part.optional = part.optional * high + (part.empty ? run * run : (high - low) * run);
    part.copies *= high;
    part.empty = part.empty || low == 0;
  }

  std::string_view p_;
  std::size_t i_ = 0;
};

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
    if (!anchorsAtTheEdges() || !wordEdges()) return std::nullopt;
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
  static bool isRepeat(char c) { return isRepeatChar(c); }
  static bool isRepeatToken(const Regex::Token& t) {
    return !t.set && (t.syntax == "*" || t.syntax == "+" || t.syntax == "?" || t.syntax.starts_with("{"));
  }
  // A repetition that takes its piece at least once.
  static bool takesOne(const Regex::Token& t) {
    return t.syntax == "+" || (t.syntax.starts_with("{") && t.syntax.size() > 1 && t.syntax[1] != '0');
  }

  // GNU "\<" (a word starts) and "\>" (a word ends) are RE2's "\b" where the
  // character after (before) them is certainly of a word, and never hold
  // where it certainly is not; elsewhere they have no equivalent.
  bool wordEdges() {
    const ByteSet word = wordBytes();
    for (std::size_t k = 0; k < out_.size(); ++k) {
      Regex::Token& t = out_[k];
      if (t.set || (t.syntax != "\\<" && t.syntax != "\\>")) continue;
      const Regex::Token* beside = nullptr;
      if (t.syntax == "\\<") {
        // The next piece, taken at least once.
        std::size_t j = k + 1;
        if (j < out_.size() && out_[j].set) {
          beside = &out_[j];
          for (++j; j < out_.size() && isRepeatToken(out_[j]); ++j)
            if (!takesOne(out_[j])) beside = nullptr;
        }
      } else {
        // The piece before, taken at least once.
        std::size_t j = k;
        bool once = true;
        for (; j > 0 && isRepeatToken(out_[j - 1]); --j)
          if (!takesOne(out_[j - 1])) once = false;
        if (once && j > 0 && out_[j - 1].set) beside = &out_[j - 1];
      }
      if (beside == nullptr) return false;
      if ((*beside->set & ~word).none()) {
        t.syntax = "\\b";
      } else if ((*beside->set & word).none()) {
        t = {"", ByteSet()};  // never holds
      } else {
        return false;
      }
    }
    return true;
  }

  bool alternation() {
    if (!branch()) return false;
    while (more() && p_[i_] == '|') {
      ++i_;
      syntax("|");
      if (!branch()) return false;
    }
    return true;
  }

  // A branch may be empty ("a|", "()"): it matches the empty string.
  bool branch() {
    while (more() && p_[i_] != '|' && p_[i_] != ')') {
      if (!piece()) return false;
    }
    return true;
  }

  bool piece() {
    bool repeatable = true;
    const std::size_t atom = out_.size();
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
        i_ += 2;
        if (!escape(d, repeatable)) return false;
        break;
      }
      case '*':
      case '+':
      case '?':
      case '{':
        return false;
      default:
        ++i_;
        literal(static_cast<unsigned char>(c));
    }
    // Repetitions may stack ("a+*", "a{2}{3}"): each applies to what the
    // ones before it made, in RE2 as in the C library.
    while (more() && isRepeat(p_[i_])) {
      if (!repeatable || !repeat(atom)) return false;
    }
    return true;
  }

  // The escapes of the C library's extended syntax: back-references stay
  // with it; GNU's word operators, buffer anchors and class shorthands have
  // equivalents; before any other character the backslash is dropped.
  bool escape(char d, bool& repeatable) {
    switch (d) {
      case '1': case '2': case '3': case '4': case '5':
      case '6': case '7': case '8': case '9':
        return false;
      case 'w':
      case 'W': {
        ByteSet set = wordBytes();
        bytes(d == 'w' ? set : ~set);
        return true;
      }
      case 's':
      case 'S': {
        ByteSet set = spaceBytes();
        bytes(d == 's' ? set : ~set);
        return true;
      }
      case 'b':
      case 'B':
      case '<':
      case '>':
        syntax(std::string("\\") + d);
        repeatable = false;
        return true;
      case '`':
      case '\'':
        syntax(d == '`' ? "^" : "$");
        repeatable = false;
        return true;
      default:
        literal(static_cast<unsigned char>(d));
        return true;
    }
  }

  bool number(unsigned& value) {
    std::size_t start = i_;
    value = 0;
    while (more() && p_[i_] >= '0' && p_[i_] <= '9') {
      value = value * 10 + static_cast<unsigned>(p_[i_] - '0');
      if (value > kMaxCount) return false;
      ++i_;
    }
    return i_ > start;
  }

  // What RE2 reckons of tokens[k, end) up to a ")" at their level: the
  // largest product of counts along nested repetitions ("*", "+" and "?"
  // count 1), and the copies of byte sets they stand for written out.
  struct Extent {
    double product = 1;
    double copies = 0;
  };
  static double factor(const Regex::Token& t) {
    if (!t.syntax.starts_with("{")) return 1;
    // "{m}", "{m,}" and "{m,n}": n, or m when there is no n.
    const std::size_t comma = t.syntax.find(',');
    const std::string last = comma == std::string::npos || comma + 2 == t.syntax.size()
                                 ? t.syntax.substr(1, (comma == std::string::npos ? t.syntax.size() - 1 : comma) - 1)
                                 : t.syntax.substr(comma + 1, t.syntax.size() - comma - 2);
    return std::max(1.0, std::stod(last));
  }
  static Extent extent(const std::vector<Regex::Token>& t, std::size_t& k, std::size_t end) {
    Extent all;
    while (k < end && (t[k].set || t[k].syntax != ")")) {
      Extent piece;
      if (!t[k].set && t[k].syntax == "(") {
        ++k;
        piece = extent(t, k, end);
        if (k < end) ++k;  // ")"
      } else {
        piece.copies = t[k].set ? 1 : 0;
        ++k;
      }
      for (; k < end && isRepeatToken(t[k]); ++k) {
        piece.product *= factor(t[k]);
        piece.copies *= factor(t[k]);
      }
      all.product = std::max(all.product, piece.product);
      all.copies += piece.copies;
    }
    return all;
  }

  // A repetition of the piece held by out_[atom, ...).
  bool repeat(std::size_t atom) {
    const char c = p_[i_++];
    if (c != '{') {
      syntax(std::string(1, c));
      return true;
    }
    unsigned low = 0, high = 0;
    bool open = false;
    // "{,N}" is "{0,N}".
    if (!(more() && p_[i_] == ',') && !number(low)) return false;
    high = low;
    if (more() && p_[i_] == ',') {
      ++i_;
      open = !more() || p_[i_] == '}';
      if (!open && (!number(high) || high < low)) return false;
    }
    if (!more() || p_[i_] != '}') return false;
    ++i_;
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "{" + std::string.
    auto braced = [](unsigned m, std::string_view between, std::optional<unsigned> n) {
      std::string text(1, '{');
      text += std::to_string(m);
      text += between;
      if (n) text += std::to_string(*n);
      text += '}';
      return text;
    };
    auto count = [&](unsigned m) { return braced(m, "", std::nullopt); };
    auto upTo = [&](unsigned m, unsigned n) { return braced(m, ",", n); };
    std::size_t k = atom;
    const Extent inner = extent(out_, k, out_.size());
    const double largest = std::max(1u, open ? low : high);
    if (inner.product * largest <= kMaxRe2Repeat) {
      syntax(open ? braced(low, ",", std::nullopt) : low == high ? count(low) : upTo(low, high));
      return true;
    }
    // Written out as repetitions of at most `each` copies: A{m,n} is
    // A{m} A{0,n-m}, and A{a}A{b} is A{a+b}, A{0,a}A{0,b} is A{0,a+b}.
    if (inner.product > kMaxRe2Repeat || inner.copies * largest > kMaxCopies) return false;
    const auto each = static_cast<unsigned>(kMaxRe2Repeat / inner.product);
    const std::vector<Regex::Token> piece(out_.begin() + static_cast<std::ptrdiff_t>(atom), out_.end());
    out_.resize(atom);
    // A repetition stacked on this one applies to all the parts.
    const bool stacked = more() && isRepeat(p_[i_]);
    if (stacked) syntax("(");
    auto copy = [&](const std::string& repetition) {
      out_.insert(out_.end(), piece.begin(), piece.end());
      syntax(repetition);
    };
    for (unsigned left = low; left > 0; left -= std::min(left, each)) copy(count(std::min(left, each)));
    if (open) {
      copy("*");
    } else {
      for (unsigned left = high - low; left > 0; left -= std::min(left, each)) copy(upTo(0, std::min(left, each)));
    }
    if (stacked) syntax(")");
    return true;
  }

  // "[.c.]" or "[=c=]" at p_[at] (kind '.' or '='): in the C locale both
  // stand for the one character c; names of more characters are refused.
  bool singleCharacterItem(std::size_t at, char kind, unsigned char& c) const {
    if (at + 4 >= p_.size() || p_[at] != '[' || p_[at + 1] != kind) return false;
    if (p_[at + 3] != kind || p_[at + 4] != ']') return false;
    c = static_cast<unsigned char>(p_[at + 2]);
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
    // A range may not start right after a class, an equivalence class or a range.
    auto rangeFollows = [&] { return more() && p_[i_] == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']'; };
    for (;;) {
      if (!more()) return false;
      const char c = p_[i_];
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      unsigned char low = static_cast<unsigned char>(c);
      if (c == '[' && i_ + 1 < p_.size() && std::strchr(".=:", p_[i_ + 1]) != nullptr) {
        const char kind = p_[i_ + 1];
        if (kind == ':') {
          std::size_t close = p_.find(":]", i_ + 2);
          if (close == std::string::npos) return false;
          if (!classBytes(std::string_view(p_).substr(i_ + 2, close - i_ - 2), set)) return false;
          i_ = close + 2;
          if (rangeFollows()) return false;
          continue;
        }
        if (!singleCharacterItem(i_, kind, low)) return false;
        i_ += 5;
        if (kind == '=') {
          set.set(low);
          if (rangeFollows()) return false;
          continue;
        }
      } else {
        ++i_;
      }
      if (rangeFollows()) {
        unsigned char high = static_cast<unsigned char>(p_[i_ + 1]);
        if (high == '[') {
          if (!singleCharacterItem(i_ + 1, '.', high)) return false;
          i_ += 6;
        } else {
          i_ += 2;
        }
        if (high < low) return false;
        for (unsigned k = low; k <= high; ++k) set.set(k);
        if (rangeFollows()) return false;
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
  options.set_word_boundary(true);
  options.set_max_mem(kRe2MaxMemory);
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(syntax, options);
  if (!re->ok()) return nullptr;
  return re;
}

// The most characters the tokens [k, ...) up to a ")" at their level can
// match; kUnbounded under an open repetition. Assertions take none.
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

std::size_t saturatingAdd(std::size_t a, std::size_t b) { return a > kUnbounded - b ? kUnbounded : a + b; }
std::size_t saturatingTimes(std::size_t a, std::size_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kUnbounded / b ? kUnbounded : a * b;
}

bool isToken(const Regex::Token& t, const char* syntax) { return !t.set && t.syntax == syntax; }

std::size_t longestAlternation(const std::vector<Regex::Token>& t, std::size_t& k);

std::size_t longestPiece(const std::vector<Regex::Token>& t, std::size_t& k) {
  std::size_t most = 0;
  if (t[k].set) {
    most = 1;
    ++k;
  } else if (isToken(t[k], "(")) {
    ++k;
    most = longestAlternation(t, k);
    if (k < t.size() && isToken(t[k], ")")) ++k;
  } else if (isToken(t[k], "^") || isToken(t[k], "$") || isToken(t[k], "\\b") || isToken(t[k], "\\B")) {
    ++k;
  } else {
    // Nothing else is expected here: no bound is claimed.
    k = t.size();
    return kUnbounded;
  }
  for (; k < t.size() && !t[k].set; ++k) {
    const std::string& r = t[k].syntax;
    if (r == "?") continue;
    if (r == "*" || r == "+") {
      if (most != 0) most = kUnbounded;
      continue;
    }
    if (!r.starts_with("{")) break;
    const std::size_t comma = r.find(',');
    if (comma != std::string::npos && comma + 2 == r.size()) {  // "{m,}"
      if (most != 0) most = kUnbounded;
      continue;
    }
    // The upper count: "{n}" or "{m,n}".
    const std::size_t from = comma == std::string::npos ? 1 : comma + 1;
    std::size_t count = 0;
    const std::from_chars_result read = std::from_chars(r.data() + from, r.data() + r.size() - 1, count);
    if (read.ec != std::errc{}) {
      k = t.size();
      return kUnbounded;
    }
    most = saturatingTimes(most, count);
  }
  return most;
}

std::size_t longestAlternation(const std::vector<Regex::Token>& t, std::size_t& k) {
  std::size_t best = 0;
  for (;;) {
    std::size_t branch = 0;
    while (k < t.size() && !isToken(t[k], ")") && !isToken(t[k], "|"))
      branch = saturatingAdd(branch, longestPiece(t, k));
    best = std::max(best, branch);
    if (k < t.size() && isToken(t[k], "|")) {
      ++k;
      continue;
    }
    return best;
  }
}

std::optional<std::size_t> longestMatchOf(const std::vector<Regex::Token>& tokens) {
  std::size_t k = 0;
  const std::size_t most = longestAlternation(tokens, k);
  if (k != tokens.size() || most == kUnbounded) return std::nullopt;
  return most;
}

// The same walk for spanBoundOf(): the most characters the tokens take
// outside open repetitions, and the bytes those take.
struct Span {
  std::size_t others = 0;
  ByteSet runs;
};

Span spanAlternation(const std::vector<Regex::Token>& t, std::size_t& k);

Span spanPiece(const std::vector<Regex::Token>& t, std::size_t& k) {
  Span span;
  const std::size_t first = k;
  if (t[k].set) {
    span.others = 1;
    ++k;
  } else if (isToken(t[k], "(")) {
    ++k;
    span = spanAlternation(t, k);
    if (k < t.size() && isToken(t[k], ")")) ++k;
  } else if (isToken(t[k], "^") || isToken(t[k], "$") || isToken(t[k], "\\b") || isToken(t[k], "\\B")) {
    ++k;
  } else {
    k = t.size();
    span.others = kUnbounded;
    return span;
  }
  const std::size_t atomEnd = k;
  for (; k < t.size() && !t[k].set; ++k) {
    const std::string& r = t[k].syntax;
    if (r == "?") continue;
    const std::size_t comma = r.find(',');
    if (r == "*" || r == "+" || (r.starts_with("{") && comma != std::string::npos && comma + 2 == r.size())) {
      // Every character of the piece's copies is taken by one of its sets,
      // however deep they lie in it.
      for (std::size_t j = first; j < atomEnd; ++j)
        if (t[j].set) span.runs |= *t[j].set;
      span.others = 0;
      continue;
    }
    if (!r.starts_with("{")) break;
    const std::size_t from = comma == std::string::npos ? 1 : comma + 1;
    std::size_t count = 0;
    const std::from_chars_result read = std::from_chars(r.data() + from, r.data() + r.size() - 1, count);
    if (read.ec != std::errc{}) {
      k = t.size();
      span.others = kUnbounded;
      return span;
    }
    span.others = saturatingTimes(span.others, count);
  }
  return span;
}

Span spanAlternation(const std::vector<Regex::Token>& t, std::size_t& k) {
  Span best;
  for (;;) {
    Span branch;
    while (k < t.size() && !isToken(t[k], ")") && !isToken(t[k], "|")) {
      const Span piece = spanPiece(t, k);
      branch.others = saturatingAdd(branch.others, piece.others);
      branch.runs |= piece.runs;
    }
    best.others = std::max(best.others, branch.others);
    best.runs |= branch.runs;
    if (k < t.size() && isToken(t[k], "|")) {
      ++k;
      continue;
    }
    return best;
  }
}

std::optional<SpanBound> spanBoundOf(const std::vector<Regex::Token>& tokens) {
  std::size_t k = 0;
  const Span span = spanAlternation(tokens, k);
  if (k != tokens.size() || span.others == kUnbounded) return std::nullopt;
  // Runs that may take every letter reach as far as a sequence goes.
  bool everyLetter = true;
  for (unsigned c = 'A'; c <= 'Z'; ++c) everyLetter = everyLetter && span.runs.test(c) && span.runs.test(c + 32);
  if (everyLetter) return std::nullopt;
  return SpanBound{.runs = span.runs, .others = span.others};
}

}  // namespace

SpanBound spanOverCodes(const SpanBound& bound, const Alphabet& alphabet) {
  SpanBound out{.runs = {}, .others = bound.others};
  for (unsigned k = 0; k < 256; ++k)
    if (bound.runs.test(static_cast<unsigned char>(alphabet.spelling[k]))) out.runs.set(k);
  return out;
}

std::optional<std::vector<Regex::Token>> translateToRe2(const std::string& pattern) {
  // Multibyte locales give brackets and "." other meanings.
  if (MB_CUR_MAX > 1) return std::nullopt;
  return Translator(pattern).run();
}

namespace {

std::atomic<std::uint64_t> nextRegexId{1};

// RE2 serialises the searches of one compiled pattern on the lock of its
// automaton's cache: threads that search one pattern at once (the windows of
// a long record, the records of a batch) spent most of their time taking
// and giving back that lock. Each thread but the one that compiled a pattern
// therefore compiles copies of its own, kept here while the thread lives.
struct ThreadAutomata {
  std::uint64_t regex = 0;             // Regex::id_
  const Alphabet* alphabet = nullptr;  // null: over the text
  std::unique_ptr<re2::RE2> re, notBol;
};
// The patterns a thread searches at once are few; the oldest make room.
constexpr std::size_t kThreadAutomata = 8;
thread_local std::vector<ThreadAutomata> threadAutomata;

// A class of characters becomes the class of the codes that spell them.
ByteSet codesSpelling(const ByteSet& chars, const Alphabet& alphabet) {
  ByteSet out;
  for (unsigned k = 0; k < 256; ++k)
    if (chars.test(static_cast<unsigned char>(alphabet.spelling[k]))) out.set(k);
  return out;
}

}  // namespace

const re2::RE2* Regex::automaton(const Alphabet* alphabet, bool notBol) const {
  if (std::this_thread::get_id() == owner_) {
    if (alphabet == nullptr) return notBol && re2NotBol_ ? re2NotBol_.get() : re2_.get();
    if (codeAlphabet_ != alphabet) {
      auto toCodes = [alphabet](const ByteSet& chars) { return codesSpelling(chars, *alphabet); };
      codeRe2_ = compileRe2(emit(tokens_, Bol::allowed, toCodes));
      codeRe2NotBol_ = anchoredAtStart_ ? compileRe2(emit(tokens_, Bol::never, toCodes)) : nullptr;
      codeAlphabet_ = alphabet;
    }
    return notBol && codeRe2NotBol_ ? codeRe2NotBol_.get() : codeRe2_.get();
  }
  auto mine = std::find_if(threadAutomata.begin(), threadAutomata.end(), [&](const ThreadAutomata& a) {
    return a.regex == id_ && a.alphabet == alphabet;
  });
  if (mine == threadAutomata.end()) {
    if (threadAutomata.size() == kThreadAutomata) threadAutomata.erase(threadAutomata.begin());
    ThreadAutomata made{.regex = id_, .alphabet = alphabet, .re = nullptr, .notBol = nullptr};
    auto compileAll = [&](auto map) {
      made.re = compileRe2(emit(tokens_, Bol::allowed, map));
      if (anchoredAtStart_) made.notBol = compileRe2(emit(tokens_, Bol::never, map));
    };
    if (alphabet == nullptr) {
      compileAll([](const ByteSet& chars) { return chars; });
    } else {
      compileAll([alphabet](const ByteSet& chars) { return codesSpelling(chars, *alphabet); });
    }
    threadAutomata.push_back(std::move(made));
    mine = threadAutomata.end() - 1;
  }
  // The copy compiles as the first did; were it refused all the same, the
  // automata over the text, which no search changes, are shared.
  if (mine->re == nullptr || (anchoredAtStart_ && mine->notBol == nullptr))
    return alphabet == nullptr ? (notBol && re2NotBol_ ? re2NotBol_.get() : re2_.get()) : nullptr;
  return notBol && mine->notBol ? mine->notBol.get() : mine->re.get();
}

Regex::Regex(const std::string& pattern, Answer answer, Engine engine)
    : pattern_(pattern), id_(nextRegexId.fetch_add(1)), owner_(std::this_thread::get_id()) {
  if (nestingDepth(pattern) > kMaxNesting) {
    error_ = "groups or repetitions nested more than " + std::to_string(kMaxNesting) + " deep";
    return;
  }
  if (isLiteral(pattern)) {
    shortcut_ = Shortcut::literal;
  } else if (pattern == ".+") {
    shortcut_ = Shortcut::anyRun;
  } else if (pattern == ".*") {
    shortcut_ = Shortcut::anyRunOrEmpty;
  }
  // RE2 first: a pattern it takes is valid, and the C library never sees it
  // (its compiler can take exponential time and memory on stacked and
  // counted repetitions RE2 compiles in linear space).
  if (engine == Engine::automatic) {
    if (auto tokens = translateToRe2(pattern)) {
      tokens_ = std::move(*tokens);
      for (const Token& t : tokens_) {
        if (!t.set && t.syntax == "^") anchoredAtStart_ = true;
        if (!t.set && (t.syntax == "\\b" || t.syntax == "\\B")) wordAssertions_ = true;
      }
      auto identity = [](const ByteSet& s) { return s; };
      re2_ = compileRe2(emit(tokens_, Bol::allowed, identity));
      if (re2_ && anchoredAtStart_) {
        re2NotBol_ = compileRe2(emit(tokens_, Bol::never, identity));
        if (!re2NotBol_) re2_.reset();
      }
      if (re2_) {
        compiled_ = true;
        longestMatch_ = shortcut_ == Shortcut::literal ? std::optional(pattern.size()) : longestMatchOf(tokens_);
        spanBound_ = spanBoundOf(tokens_);
        return;
      }
      // Too large for RE2's bounds: the C library may still take it.
      tokens_.clear();
      anchoredAtStart_ = wordAssertions_ = false;
    }
  }
  if (!CompileCost(pattern).withinBounds()) {
    error_ = "repetitions too large to compile";
    return;
  }
  int status = regcomp(&regex_, pattern.c_str(), REG_EXTENDED | (answer == Answer::yesOrNo ? REG_NOSUB : 0));
  if (status != 0) {
    char message[256];
    regerror(status, &regex_, message, sizeof message);
    error_ = message;
    return;
  }
  posixCompiled_ = compiled_ = true;
}

Regex::~Regex() {
  if (posixCompiled_) regfree(&regex_);
}

namespace {
// A first search sees text + from as the start of its text; a restart sees
// the whole text, so that word boundaries at `from` are judged with the
// character before it.
bool searchRe2(const re2::RE2& re, const char* text, std::size_t from, std::size_t length, bool restart,
               std::size_t& start, std::size_t& end) {
  const std::size_t base = restart ? 0 : from;
  re2::StringPiece subject(text + base, length - base);
  re2::StringPiece match;
  if (!re.Match(subject, from - base, subject.size(), re2::RE2::UNANCHORED, &match, 1)) return false;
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
  if (re2_) {
    const re2::RE2* re = automaton(nullptr, notBol);
    return re != nullptr && searchRe2(*re, text, from, length, notBol, start, end);
  }
  // REG_STARTEND bounds the search without measuring the rest of the text,
  // so a search per match stays linear in the sequence length. A restart
  // starts at rm_so in the whole text: the character before it is in view,
  // and "^" cannot match there.
  const char* base = notBol ? text : text + from;
  regmatch_t match[1];
  match[0].rm_so = static_cast<regoff_t>(notBol ? from : 0);
  match[0].rm_eo = static_cast<regoff_t>(length - (base - text));
  int flags = REG_STARTEND | (notBol ? REG_NOTBOL : 0);
  if (regexec(&regex_, base, 1, match, flags) != 0) return false;
  start = static_cast<std::size_t>(base - text) + static_cast<std::size_t>(match[0].rm_so);
  end = static_cast<std::size_t>(base - text) + static_cast<std::size_t>(match[0].rm_eo);
  return true;
}

bool Regex::findCodes(const Alphabet& alphabet, const std::uint8_t* codes, std::size_t from, std::size_t length,
                      bool notBol, std::size_t& start, std::size_t& end) const {
  if (!searchesCodes() || from > length) return false;
  const re2::RE2* re = automaton(&alphabet, notBol);
  if (re == nullptr) return false;
  return searchRe2(*re, reinterpret_cast<const char*>(codes), from, length, notBol, start, end);
}

bool Regex::matches(const char* text) const {
  if (!compiled_) return false;
  if (re2_) return re2::RE2::PartialMatch(re2::StringPiece(text, std::strlen(text)), *re2_);
  return regexec(&regex_, text, 0, nullptr, 0) == 0;
}
