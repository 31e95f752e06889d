#include "formats/alignment/ssa.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/diag.h"
#include "core/text.h"
#include "core/wrap.h"

namespace {

// Passes over spaces, tabs, carriage returns and newlines; the first other
// character is pushed back.
void skipWhite(CharReader& in) {
  int c;
  do c = in.get();
  while (isWhite(c));
  in.unget(c);
}

// Appends the rest of the line to `text`, carriage returns dropped; the
// newline is consumed.
void readRestOfLine(CharReader& in, std::string& text) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const char* nl = static_cast<const char*>(std::memchr(w.data(), '\n', w.size()));
    std::size_t n = nl ? static_cast<std::size_t>(nl - w.data()) : w.size();
    for (std::size_t i = 0; i < n; ++i)
      if (w[i] != '\r') text.push_back(w[i]);
    in.advance(nl ? n + 1 : n);
    if (nl) return;
  }
}

// Consumes everything up to and including the next newline.
void skipLine(CharReader& in) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const char* nl = static_cast<const char*>(std::memchr(w.data(), '\n', w.size()));
    if (nl) {
      in.advance(static_cast<std::size_t>(nl - w.data()) + 1);
      return;
    }
    in.advance(w.size());
  }
}

// Reads the data of one line up to a '#' (the rest of the line, where the
// writer puts its counters, is skipped) or the newline; blanks and carriage
// returns inside are passed over. `store(c)` takes every data character.
template <class Store>
void readData(CharReader& in, Store store) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    std::size_t i = 0;
    for (; i < w.size(); ++i) {
      char c = w[i];
      if (c == '\n') {
        in.advance(i + 1);
        return;
      }
      if (c == '#') {
        in.advance(i + 1);
        skipLine(in);
        return;
      }
      if (c != ' ' && c != '\t' && c != '\r') store(static_cast<unsigned char>(c));
    }
    in.advance(i);
  }
}


// Writes the data lines of one part (symbols or assignment) starting at
// position `s`: "%<mark>", the characters in groups of `block`, and the
// position counter when the line is full.
template <class At>
void appendLine(std::string& line, char mark, std::uint64_t s, std::uint32_t length, unsigned width,
                unsigned block, At at) {
  line.push_back('%');
  line.push_back(mark);
  for (unsigned k = 0; k < width && s + k < length; ++k) {
    if (k % block == 0) line.push_back(' ');
    line.push_back(at(s + k));
  }
}

void putCounter(CharWriter& out, std::uint64_t value) {
  out.write(" #", 2);
  out.number(value, 10);
}

}  // namespace

void readSsa(Sequence& record, const Alphabet& alphabet, CharReader& in, int track) {
  record = Sequence{};
  record.alphabet = &alphabet;
  const char trackDigit = static_cast<char>('0' + track);

  // Everything before the first '>' is ignored.
  int c;
  do c = in.get();
  while (c != '>' && c != EOF);

  std::string name;
  for (c = in.get(); c != EOF && c != '\t' && c != '\n' && c != '\r' && c != ' '; c = in.get())
    name.push_back(static_cast<char>(c));
  in.unget(c);
  record.name = std::move(name);

  std::string comment;
  do c = in.get();
  while (isBlank(c));
  in.unget(c);
  readRestOfLine(in, comment);
  skipWhite(in);

  // Comment lines stand only between the header and the first data line.
  while ((c = in.get()) == '#') {
    c = in.get();
    if (!isBlank(c)) in.unget(c);
    readRestOfLine(in, comment);
    skipWhite(in);
  }
  in.unget(c);
  record.comment = std::move(comment);

  std::string assignment;
  Codes& codes = record.codes;
  const auto& lookup = alphabet.lookup;
  for (;;) {
    c = in.get();
    if (c == EOF) break;
    if (c == '>') {
      in.unget(c);
      break;
    }
    if (c == '%') {
      int mark = in.get();
      if (mark == '0') {
        readData(in, [&](unsigned char x) { codes.push_back(lookup[x]); });
      } else if (mark == trackDigit) {
        readData(in, [&](unsigned char x) { assignment.push_back(static_cast<char>(x)); });
      } else if (mark != '\n') {
        skipLine(in);
      }
      continue;
    }
    in.unget(c);
    readData(in, [&](unsigned char x) { codes.push_back(lookup[x]); });
  }

  codes.shrink_to_fit();
  record.length = static_cast<std::uint32_t>(codes.size());
  if (assignment.size() == codes.size()) {
    if (record.length != 0) record.assignment = std::move(assignment);
  } else if (!assignment.empty()) {
    // A track must cover the sequence position by position; one of another
    // length cannot, so it is dropped and the user told.
    warn("readSsa", "Mismatch between assignment and sequence in sequence %s.\n",
         record.name->c_str());
  }
}

void readSsa(SequenceSet& set, const Alphabet& alphabet, CharReader& in, int track) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readSsa(set.sequences.back(), alphabet, in, track);
  }
}

// A width or block of 0 is taken as 1, so every line holds at least one
// position and the loops always advance.
void writeSsa(const Sequence& record, CharWriter& out, BlockLayout layout, std::uint16_t width,
              std::uint16_t block) {
  const unsigned w = std::max<unsigned>(width, 1);
  const unsigned b = std::max<unsigned>(block, 1);

  out.put('>');
  if (record.name)
    for (char c : *record.name) out.put(nameCharacter(c));
  out.write("\n# Length: ");
  out.number(record.length);
  out.put('\n');

  if (record.comment) {
    out.write("# ", 2);
    writeHashComment(out, *record.comment, w);
    out.put('\n');
  }

  const std::uint32_t length = record.length;
  if (length == 0) return;
  // A record without codes shows dots.
  auto symbol = [&](std::uint64_t p) { return symbolOrDot(record, p); };
  const bool haveAssignment = record.assignment.has_value();
  auto assigned = [&](std::uint64_t p) { return assignedOrDot(record, p); };

  std::string line;
  line.reserve(w + w / b + 24);
  auto emit = [&](char mark, std::uint64_t s, auto at, bool lineEnd) {
    line.clear();
    appendLine(line, mark, s, length, w, b, at);
    out.write(line);
    if (s + w <= length) putCounter(out, s + w);
    if (lineEnd) out.put('\n');
  };

  if (layout == BlockLayout::sequential) {
    for (std::uint64_t s = 0; s < length; s += w) emit('0', s, symbol, true);
    if (haveAssignment)
      for (std::uint64_t s = 0; s < length; s += w) emit('1', s, assigned, true);
    return;
  }
  for (std::uint64_t s = 0; s < length; s += w) {
    emit('0', s, symbol, false);
    if (haveAssignment) {
      out.put('\n');
      emit('1', s, assigned, false);
    }
    out.write("\n\n", 2);
  }
}

void writeSsa(const SequenceSet& set, CharWriter& out, BlockLayout layout, std::uint16_t width,
              std::uint16_t block) {
  for (const Sequence& record : set.sequences) writeSsa(record, out, layout, width, block);
}
