#include "formats/alignment/how_lab.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/diag.h"
#include "core/text.h"
#include "core/wrap.h"

namespace {

// A run (the name, the data of a line) ends at a blank, a carriage return or
// the newline.
constexpr ByteSet kRunEnd(" \t\r\n");
constexpr ByteSet kLineEnd("\n");

// Reads one data line: of its leading run at most `wanted` characters go to
// `store(data, n)`, the rest of the run is dropped, and the line is consumed
// up to and including its newline.
template <class Store>
void readDataLine(CharReader& in, std::size_t wanted, Store store) {
  const int end = in.scanUntil(kRunEnd, Stop::leave, [&](std::span<const char> s) {
    const std::size_t n = std::min(s.size(), wanted);
    store(s.data(), n);
    wanted -= n;
  });
  if (end != EOF) in.skipUntil(kLineEnd, Stop::consume);
}

// Writes `length` characters given by at(p) in lines of `width`, each full
// line ending in its count.
template <class At>
void writeCountedLines(CharWriter& out, std::uint32_t length, unsigned width, At at) {
  std::string line;
  line.reserve(width + 8);
  for (std::uint64_t s = 0; s < length; s += width) {
    line.clear();
    std::uint64_t end = std::min<std::uint64_t>(s + width, length);
    for (std::uint64_t p = s; p < end; ++p) line.push_back(at(p));
    out.write(line);
    if (end - s == width) {
      out.put(' ');
      out.number(end, 6);
    }
    out.put('\n');
  }
}

}  // namespace

LeadIn skipHowLeadIn(CharReader& in) {
  LeadIn leadIn;
  for (;;) {
    skipWhite(in);
    const int c = in.peek();
    if (c == EOF) {
      leadIn.found = false;
      return leadIn;
    }
    if (isDigit(c)) return leadIn;
    leadIn.skippedText = true;
    in.skipUntil(kLineEnd, Stop::consume);
  }
}

void readHow(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  // The record is read into the room of the one it held (a stream reads
  // each record into the last one): name, comment, codes and assignment.
  std::string assignment = record.assignment ? std::move(*record.assignment) : std::string();
  assignment.clear();
  startRecord(record, alphabet, Carries::comment);

  skipWhite(in);
  std::uint32_t length = 0;
  int c;
  for (c = in.get(); isDigit(c); c = in.get())
    length = length * 10 + static_cast<std::uint32_t>(c - '0');
  in.unget(c);

  skipBlanks(in);
  std::string& name = *record.name;
  in.scanUntil(kRunEnd, Stop::leave, [&](std::span<const char> s) { name.append(s.data(), s.size()); });

  skipBlanks(in);
  std::string& comment = *record.comment;
  in.scanUntil(kLineEnd, Stop::consume,
               [&](std::span<const char> s) { appendWithoutCr(comment, {s.data(), s.size()}); });

  // Storage grows with the data actually read, never ahead of it from the
  // header's number, so a header that promises more than the input holds
  // costs nothing.
  Codes& codes = record.codes;
  while (codes.size() < length && !in.eof()) {
    readDataLine(in, length - codes.size(), [&](const char* data, std::size_t n) {
      const std::size_t old = codes.size();
      codes.resizeUninitialized(old + n);
      encodeBytes(alphabet, data, n, codes.data() + old);
    });
  }
  while (assignment.size() < length && !in.eof()) {
    readDataLine(in, length - assignment.size(),
                 [&](const char* data, std::size_t n) { assignment.append(data, n); });
  }

  if (codes.size() < length || assignment.size() < length) {
    // The input ended early. The record keeps the symbols that were read;
    // missing assignment characters become '.'.
    warn("readHow", "Record %s ends early.\n", name.c_str());
    assignment.resize(codes.size(), '.');
  }
  record.length = static_cast<std::uint32_t>(codes.size());
  if (record.length != 0) record.assignment = std::move(assignment);
}

void readHow(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readHow(set.sequences.back(), alphabet, in);
    skipWhite(in);
  }
}

// A width of 0 is taken as 1.
void writeHow(const Sequence& record, CharWriter& out, std::uint16_t width) {
  const unsigned w = std::max<unsigned>(width, 1);
  out.number(record.length, 6);
  out.put(' ');
  if (record.name)
    for (char c : *record.name) out.put(nameCharacter(c));
  out.put(' ');
  if (record.comment) {
    std::size_t n = std::min<std::size_t>(record.comment->size(), 1024);
    for (std::size_t i = 0; i < n; ++i) {
      char c = (*record.comment)[i];
      out.put(c == '\r' || c == '\n' ? ' ' : c);
    }
  }
  out.put('\n');

  writeCountedLines(out, record.length, w, [&](std::uint64_t p) { return symbolOrDot(record, p); });
  writeCountedLines(out, record.length, w, [&](std::uint64_t p) { return assignedOrDot(record, p); });
}

void writeHow(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  for (const Sequence& record : set.sequences) writeHow(record, out, width);
}

// A width of 0 leaves the header as for width 1 (">" alone) and writes one
// position per line.
void writeLab(const Sequence& record, CharWriter& out, std::uint16_t width) {
  writeCutHeader(out, '>', record.name, record.comment, width);
  const unsigned w = std::max<unsigned>(width, 1);
  const std::uint32_t length = record.length;
  std::string line;
  line.reserve(w + 3);
  for (std::uint64_t s = 0; s < length; s += w) {
    std::uint64_t end = std::min<std::uint64_t>(s + w, length);
    line.assign("\n  ");
    for (std::uint64_t p = s; p < end; ++p) line.push_back(symbolOrDot(record, p));
    line.append("\n# ");
    for (std::uint64_t p = s; p < end; ++p) line.push_back(assignedOrDot(record, p));
    out.write(line);
  }
  out.put('\n');
}

void writeLab(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  for (const Sequence& record : set.sequences) writeLab(record, out, width);
}
