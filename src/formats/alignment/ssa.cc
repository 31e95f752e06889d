#include "formats/alignment/ssa.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/diag.h"
#include "core/line_scan.h"
#include "core/text.h"
#include "core/wrap.h"
#include "formats/plain/fasta.h"

namespace {

constexpr ByteSet kNameEnd(" \t\r\n");
constexpr ByteSet kLineEnd("\n");

// Appends the rest of the line to `text` without its carriage returns; the
// newline is consumed.
void readRestOfLineWithoutCr(CharReader& in, std::string& text) {
  in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) { appendWithoutCr(text, {s.data(), s.size()}); });
}

// Blanks and carriage returns stand between the data characters of a line:
// the symbols drop them in appendData (with LFs, of which a data span holds
// none), the assignment here.
constexpr auto isDataLayout = [](char c) { return isBlankOrCr(c); };

// Reads the data of one line up to a '#' (the rest of the line, where the
// writer puts its counters, is skipped) or the newline. `store(text)` takes
// the line's data as spans that still hold its blanks and carriage returns.
template <class Store>
void readData(CharReader& in, Store store) {
  bool counters = false;  // past the '#'
  in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) {
    if (counters) return;
    const char* hash = static_cast<const char*>(std::memchr(s.data(), '#', s.size()));
    counters = hash != nullptr;
    if (counters) s = s.first(static_cast<std::size_t>(hash - s.data()));
    if (!s.empty()) store(s);
  });
}

// Appends the codes of a data span, its layout dropped: in an alphabet
// whose codes are the bytes minus one, 16 bytes at a time.
void appendData(std::span<const char> text, const Alphabet& alphabet, Codes& codes) {
  if (!alphabet.codesAreBytesMinusOne) {
    appendSymbols(text, alphabet, codes, Layout::white);
    return;
  }
  const std::size_t old = codes.size();
  codes.resizeUninitialized(old + text.size());
  const std::size_t n = packShifted(text.data(), text.size(), 0xFF, codes.data() + old);
  codes.resizeUninitialized(old + n);
}

void appendAssignment(std::span<const char> text, std::string& assignment) {
  for (char c : text)
    if (!isDataLayout(c)) assignment.push_back(c);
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

LeadIn readSsa(Sequence& record, const Alphabet& alphabet, CharReader& in, int track) {
  // The record is read into the room of the one it held (a stream reads
  // each record into the last one): name, comment, codes and track.
  std::string assignment = record.assignment ? std::move(*record.assignment) : std::string();
  assignment.clear();
  startRecord(record, alphabet, Carries::comment);
  const char trackDigit = static_cast<char>('0' + track);

  // Everything before the first '>' is ignored.
  const LeadIn leadIn = skipToHeaderMark(in);
  if (!leadIn.found) return leadIn;

  std::string& name = *record.name;
  in.scanUntil(kNameEnd, Stop::leave, [&](std::span<const char> s) { name.append(s.data(), s.size()); });

  int c;
  std::string& comment = *record.comment;
  skipBlanks(in);
  readRestOfLineWithoutCr(in, comment);
  skipWhite(in);

  // Comment lines stand only between the header and the first data line.
  while ((c = in.get()) == '#') {
    c = in.get();
    if (!isBlank(c)) in.unget(c);
    readRestOfLineWithoutCr(in, comment);
    skipWhite(in);
  }
  in.unget(c);

  Codes& codes = record.codes;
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
        readData(in, [&](std::span<const char> text) { appendData(text, alphabet, codes); });
      } else if (mark == trackDigit) {
        readData(in, [&](std::span<const char> text) { appendAssignment(text, assignment); });
      } else if (mark != '\n') {
        in.skipUntil(kLineEnd, Stop::consume);
      }
      continue;
    }
    in.unget(c);
    readData(in, [&](std::span<const char> text) { appendData(text, alphabet, codes); });
  }

  record.length = static_cast<std::uint32_t>(codes.size());
  if (assignment.size() == codes.size()) {
    if (record.length != 0) record.assignment = std::move(assignment);
  } else if (!assignment.empty()) {
    // A track must cover the sequence position by position; one of another
    // length cannot, so it is dropped and the user told.
    warn("readSsa", "Mismatch between assignment and sequence in sequence %s.\n",
         record.name->c_str());
  }
  return leadIn;
}

void readSsa(SequenceSet& set, const Alphabet& alphabet, CharReader& in, int track) {
  while (!in.eof()) {
    Sequence record;
    if (readSsa(record, alphabet, in, track).found) set.sequences.push_back(std::move(record));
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
