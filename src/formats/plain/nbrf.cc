#include "formats/plain/nbrf.h"

#include <array>
#include <cstring>
#include <string>

#include "core/wrap.h"

namespace {

// What a byte of sequence text is: a position, layout to skip (blanks, line
// ends, and the position numbers some files carry), or the end of the record.
enum ByteClass : std::uint8_t { kPosition, kLayout, kEnd };

constexpr std::array<std::uint8_t, 256> kClass = [] {
  std::array<std::uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kLayout;
  for (int c = '0'; c <= '9'; ++c) t[c] = kLayout;
  t['*'] = t['>'] = kEnd;
  return t;
}();

// Consumes everything up to and including the next '>'; false when the input
// ends first.
bool skipToHeader(CharReader& in) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return false;
    const void* mark = std::memchr(w.data(), '>', w.size());
    if (mark != nullptr) {
      in.advance(static_cast<const char*>(mark) - w.data() + 1);
      return true;
    }
    in.advance(w.size());
  }
}

// The rest of the line, without its CRs; the LF is consumed.
void readLine(CharReader& in, std::string* line) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const char* begin = w.data();
    const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', w.size()));
    const char* end = lineEnd != nullptr ? lineEnd : begin + w.size();
    if (line != nullptr)
      for (const char* p = begin; p < end; ++p)
        if (*p != '\r') line->push_back(*p);
    if (lineEnd != nullptr) {
      in.advance(end - begin + 1);
      return;
    }
    in.advance(w.size());
  }
}

// Converts the sequence text up to the first '*' (consumed with the rest of
// its line) or '>' (left unread) or the end of the input.
void readSymbols(CharReader& in, const Alphabet& alphabet, Codes& codes) {
  const std::uint8_t* lookup = alphabet.lookup.data();
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(w.data());
    std::size_t old = codes.size();
    codes.resizeUninitialized(old + w.size());
    std::uint8_t* dst = codes.data() + old;
    std::size_t i = 0;
    for (; i < w.size(); ++i) {
      unsigned char c = src[i];
      std::uint8_t kind = kClass[c];
      if (kind == kEnd) break;
      *dst = lookup[c];
      dst += kind == kPosition;
    }
    codes.resizeUninitialized(dst - codes.data());
    in.advance(i);
    if (i < w.size()) {
      if (src[i] == '*') {
        in.advance(1);
        readLine(in, nullptr);
      }
      return;
    }
  }
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// DNA, RNA or protein by the letters themselves, for alphabets that say nothing.
std::string_view typeByLetters(const Sequence& record) {
  const Alphabet& alphabet = *record.alphabet;
  std::uint32_t length = record.length;
  if (length > record.codes.size()) length = static_cast<std::uint32_t>(record.codes.size());
  bool sawT = false, sawU = false, sawLetter = false;
  for (std::uint32_t k = 0; k < length; ++k) {
    char c = upper(alphabet.symbolOf(record.codes[k]));
    if (!(c >= 'A' && c <= 'Z')) continue;
    sawLetter = true;
    if (c == 'T') {
      sawT = true;
    } else if (c == 'U') {
      sawU = true;
    } else if (c != 'A' && c != 'C' && c != 'G' && c != 'N') {
      return "P1";
    }
  }
  if (!sawLetter || (sawT && sawU)) return "P1";
  return sawU ? "RL" : "DL";
}

}  // namespace

bool readNbrf(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  record = Sequence{};
  record.alphabet = &alphabet;
  record.name.emplace();
  record.comment.emplace();
  if (!skipToHeader(in)) return false;

  std::string header;
  readLine(in, &header);
  std::string_view rest = header;
  if (rest.size() >= 3 && rest[2] == ';') {
    record.nbrfType.assign(rest.substr(0, 2));
    rest.remove_prefix(3);
  }
  std::size_t from = 0;
  while (from < rest.size() && isSpace(rest[from])) ++from;
  std::size_t to = from;
  while (to < rest.size() && !isSpace(rest[to])) ++to;
  record.name->assign(rest.substr(from, to - from));

  // A header straight followed by the next one has neither title nor letters.
  if (in.peek() != '>') readLine(in, &*record.comment);
  readSymbols(in, alphabet, record.codes);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  return true;
}

void readNbrf(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  Sequence record;
  while (readNbrf(record, alphabet, in)) set.sequences.push_back(std::move(record));
}

std::string_view nbrfTypeOf(const Sequence& record) {
  if (record.nbrfType.size() == 2) return record.nbrfType;
  const Alphabet* alphabet = record.alphabet;
  if (alphabet == nullptr) return "P1";
  if (alphabet->isProtein && !alphabet->isNucleic) return "P1";
  if (alphabet->isNucleic && !alphabet->isProtein)
    return alphabet->symbols.find('U') != std::string::npos ? "RL" : "DL";
  return typeByLetters(record);
}

void writeNbrf(const Sequence& record, CharWriter& out, std::uint16_t width) {
  out.put('>');
  out.write(nbrfTypeOf(record));
  out.put(';');
  // The reader ends the name at the first blank.
  if (record.name) writeNameWord(out, *record.name);
  out.put('\n');
  if (record.comment)
    for (char c : *record.comment) {
      if (c == '\r') continue;
      out.put(c == '\n' ? ' ' : c);
    }

  const std::uint32_t length = spelledLength(record);
  if (length == 0)
    out.put('\n');
  else
    writeWrappedCodes(out, *record.alphabet, record.codes.data(), length, width);
  out.write("*\n", 2);
}

void writeNbrf(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  for (const Sequence& record : set.sequences) writeNbrf(record, out, width);
}
