#include "formats/plain/pir.h"

#include <cstring>
#include <string>

#include "core/wrap.h"

namespace {

// Reads up to the next `stop` (consumed when `consumeStop`, else left unread)
// or the end of the input, appending what it passed to `text` unless null.
void readUntil(CharReader& in, char stop, bool consumeStop, std::string* text) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const char* begin = w.data();
    const void* mark = std::memchr(begin, stop, w.size());
    std::size_t n = mark != nullptr ? static_cast<const char*>(mark) - begin : w.size();
    if (text != nullptr) text->append(begin, n);
    if (mark != nullptr) {
      in.advance(consumeStop ? n + 1 : n);
      return;
    }
    in.advance(n);
  }
}

// Converts the sequence text up to the next '*' (consumed) or the end of the
// input; blanks, TABs and line ends are not positions, a '>' is.
void readSymbols(CharReader& in, const Alphabet& alphabet, Codes& codes) {
  const std::uint8_t* lookup = alphabet.lookup.data();
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(w.data());
    const void* mark = std::memchr(src, '*', w.size());
    std::size_t n = mark != nullptr ? static_cast<const unsigned char*>(mark) - src : w.size();
    std::size_t old = codes.size();
    codes.resizeUninitialized(old + n);
    std::uint8_t* dst = codes.data() + old;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char c = src[i];
      *dst = lookup[c];
      dst += !(c == ' ' || c == '\t' || c == '\r' || c == '\n');
    }
    codes.resizeUninitialized(dst - codes.data());
    if (mark != nullptr) {
      in.advance(n + 1);
      return;
    }
    in.advance(n);
  }
}

}  // namespace

void readPir(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  record = Sequence{};
  record.alphabet = &alphabet;
  record.name.emplace();
  record.comment.emplace();

  readUntil(in, '>', true, nullptr);  // text before the header is dropped
  readUntil(in, '\n', true, &*record.name);
  readSymbols(in, alphabet, record.codes);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  in.get();  // the character after the '*', normally its line end
  readUntil(in, '>', false, &*record.comment);
}

void readPir(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readPir(set.sequences.back(), alphabet, in);
  }
}

void writePir(const Sequence& record, CharWriter& out, std::uint16_t width) {
  out.put('>');
  if (record.name)
    for (char c : *record.name) out.put(c == '\r' || c == '\n' ? ' ' : c);

  const std::uint32_t length = spelledLength(record);
  if (length != 0) writeWrappedCodes(out, *record.alphabet, record.codes.data(), length, width);
  out.write("*\n", 2);

  if (record.assignment) {
    const std::string& assignment = *record.assignment;
    std::uint32_t size = record.length;
    if (size > assignment.size()) size = static_cast<std::uint32_t>(assignment.size());
    writeWrapped(out, size, width, [&](std::uint32_t k) { return assignment[k]; });
    out.write("*\n", 2);
  }

  if (record.comment && !record.comment->empty()) {
    // A '>' would start a record when the output is read back.
    for (char c : *record.comment) out.put(c == '>' ? ' ' : c);
    if (record.comment->back() != '\n') out.put('\n');
  }
}

void writePir(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  for (const Sequence& record : set.sequences) writePir(record, out, width);
}
