#include "formats/plain/tab.h"

#include <algorithm>
#include <cstring>

#include "core/diag.h"
#include "core/line_scan.h"

namespace {

constexpr ByteSet kFieldEnd("\t\n\r");
constexpr ByteSet kLineEnd("\n\r");

// Reads raw characters up to the next byte of `stops` or the end; returns
// that byte (consumed) or EOF.
int readText(CharReader& in, std::string& text, const ByteSet& stops) {
  return in.scanUntil(stops, Stop::consume, [&](std::span<const char> s) { text.append(s.data(), s.size()); });
}

int readCodes(CharReader& in, const Alphabet& alphabet, Codes& codes) {
  return in.scanUntil(kFieldEnd, Stop::consume, [&](std::span<const char> s) {
    std::size_t old = codes.size();
    codes.resizeUninitialized(old + s.size());
    encodeBytes(alphabet, s.data(), s.size(), codes.data() + old);
  });
}

// True when the text holds a TAB, LF or CR. All three lie at or below CR:
// the text is first tested for such a low byte, 16 bytes at a time
// (anyLane), and looked at byte by byte only when it holds one.
bool holdsFieldBreak(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  bool low = false;
  if (n >= sizeof(ByteBlock)) {
    low = anyLane(p, n, [](ByteBlock b) { return (ByteBlock)(b <= '\r'); });
  } else {
    for (std::size_t i = 0; i < n; ++i) low |= p[i] <= '\r';
  }
  return low && std::any_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
}

void putField(CharWriter& out, const std::string& text) {
  // Most fields hold no TAB, LF or CR: one copy; else a blank for each.
  if (!holdsFieldBreak(text)) {
    out.write(text);
    return;
  }
  for (char c : text) out.put(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

}  // namespace

void readTab(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  // A record read into the one before keeps the room of its name, codes and
  // comment.
  startRecord(record, alphabet, Carries::comment);
  int end = readText(in, *record.name, kFieldEnd);
  if (end != '\t') {
    record.comment.reset();
    return;
  }

  end = readCodes(in, alphabet, record.codes);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  if (end != '\t') {
    record.comment.reset();
    return;
  }

  std::string assignment;
  end = readText(in, assignment, kFieldEnd);
  if (!assignment.empty()) {
    if (assignment.size() == record.length) {
      record.assignment = std::move(assignment);
    } else {
      // The assignment must cover the sequence position by position; a field
      // of another length cannot, so it is dropped and the user told.
      warn("readTab", "Mismatch between assignment and sequence in sequence %s.\n",
           record.name->c_str());
    }
  }
  if (end != '\t') {
    record.comment.reset();
    return;
  }
  readText(in, *record.comment, kLineEnd);
}

void readTab(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readTab(set.sequences.back(), alphabet, in);
  }
  if (!set.sequences.empty() && set.sequences.back().length == 0) set.sequences.pop_back();
}

void writeTab(const Sequence& record, CharWriter& out) {
  if (record.name) putField(out, *record.name);
  out.put('\t');
  if (record.hasCodes() && record.length != 0) {
    const Alphabet& alphabet = *record.alphabet;
    const std::size_t length = std::min<std::size_t>(record.length, record.codes.size());
    for (std::size_t i = 0; i < length;) {
      std::size_t n = std::min(length - i, CharWriter::kRoom);
      spellCodes(alphabet, record.codes.data() + i, n, out.room(n));
      out.commit(n);
      i += n;
    }
  }
  out.put('\t');
  if (record.assignment && record.length != 0) out.write(record.assignment->data(), record.length);
  out.put('\t');
  if (record.comment) putField(out, *record.comment);
  out.put('\n');
}

void writeTab(const SequenceSet& set, CharWriter& out) {
  for (const Sequence& record : set.sequences) writeTab(record, out);
}
