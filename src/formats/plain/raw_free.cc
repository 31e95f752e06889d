#include "formats/plain/raw_free.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "core/text.h"

namespace {

using ByteTable = std::array<std::uint8_t, 256>;

constexpr ByteSet kLineEnd("\n");

// 1 for the characters that are free-format positions: those found in the
// alphabet's symbols as they are, in upper case or in lower case. Blanks and
// line ends never are, even where the alphabet holds them.
ByteTable freePositions(const Alphabet& alphabet) {
  ByteTable occurs{};
  for (char s : alphabet.symbols) occurs[static_cast<unsigned char>(s)] = 1;
  ByteTable accept{};
  for (int c = 1; c < 256; ++c) {
    const auto upper = static_cast<unsigned char>(asciiUpper(static_cast<char>(c)));
    const auto lower = static_cast<unsigned char>(asciiLower(static_cast<char>(c)));
    accept[c] = occurs[c] | occurs[upper] | occurs[lower];
  }
  accept[' '] = accept['\t'] = accept['\r'] = accept['\n'] = 0;
  return accept;
}

// Appends the codes of the bytes of `text` that `accept` marks. A line of
// positions only (the common case) is converted whole; only one that holds
// other bytes is converted byte by byte.
void appendAccepted(std::span<const char> text, const Alphabet& alphabet, const ByteTable& accept, Codes& codes) {
  const unsigned char* src = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint8_t* lookup = alphabet.lookup.data();
  std::size_t old = codes.size();
  codes.resizeUninitialized(old + text.size());
  std::uint8_t* dst = codes.data() + old;
  std::uint8_t all = 1;
  for (std::size_t i = 0; i < text.size(); ++i) all &= accept[src[i]];
  if (all != 0) {
    encodeBytes(alphabet, text.data(), text.size(), dst);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = src[i];
    *dst = lookup[c];
    dst += accept[c];
  }
  codes.resizeUninitialized(dst - codes.data());
}

// Room the scratch of a thread's free records keeps between them: a long
// record's is given back.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

// Empties a record for the next one read into it, keeping the room of its
// codes: it then holds what Sequence{} does but for `alphabet` (no name, no
// comment: the records of raw and free are numbered, and carry none).
void emptyRecord(Sequence& record, const Alphabet& alphabet) {
  startRecord(record, alphabet, Carries::comment);
  record.name.reset();
  record.comment.reset();
}

// One free record: lines up to a blank one (blanks, TABs and CRs only; the
// first line of a record is never taken as one), left unread, or the end.
// Positions are collected in `scratch` (reused from record to record, so a
// short record never holds a buffer sized by the input window) and copied to
// the record at the end.
void readFreeRecord(Sequence& record, const Alphabet& alphabet, const ByteTable& accept,
                    CharReader& in, Codes& scratch) {
  emptyRecord(record, alphabet);
  scratch.clear();
  while (in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) {
    appendAccepted(s, alphabet, accept, scratch);
  }) != EOF) {
    int c;
    while (isBlank(c = in.get()) || c == '\r') {
    }
    in.unget(c);
    if (c == '\n' || c == EOF) break;
  }
  skipWhite(in);
  record.codes.append(scratch.data(), scratch.size());
  record.length = static_cast<std::uint32_t>(record.codes.size());
}

// Appends the codes of `text`, every CR left out.
void appendCodesWithoutCr(std::span<const char> text, const Alphabet& alphabet, Codes& codes) {
  for (const char* p = text.data(), *end = p + text.size(); p < end;) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    const char* stop = cr != nullptr ? cr : end;
    const std::size_t n = static_cast<std::size_t>(stop - p);
    const std::size_t old = codes.size();
    codes.resizeUninitialized(old + n);
    encodeBytes(alphabet, p, n, codes.data() + old);
    p = cr != nullptr ? cr + 1 : end;
  }
}

}  // namespace

void readRaw(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  emptyRecord(record, alphabet);
  in.scanUntil(kLineEnd, Stop::consume,
               [&](std::span<const char> s) { appendCodesWithoutCr(s, alphabet, record.codes); });
  record.length = static_cast<std::uint32_t>(record.codes.size());
}

void readRaw(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readRaw(set.sequences.back(), alphabet, in);
  }
  // The record read after a final line end has no positions.
  if (!set.sequences.empty() && set.sequences.back().length == 0) set.sequences.pop_back();
}

void readFree(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  // A stream reads record by record: the table is made again only when the
  // alphabet's symbols differ from those it was made for.
  thread_local std::optional<std::string> madeFor;
  thread_local ByteTable accept;
  if (madeFor != alphabet.symbols) {
    accept = freePositions(alphabet);
    madeFor = alphabet.symbols;
  }
  thread_local Codes scratch;
  readFreeRecord(record, alphabet, accept, in, scratch);
  if (scratch.capacity() > kKeptScratch) scratch = Codes{};
}

void readFree(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  const ByteTable accept = freePositions(alphabet);
  Codes scratch;
  while (!in.eof()) {
    set.sequences.emplace_back();
    readFreeRecord(set.sequences.back(), alphabet, accept, in, scratch);
  }
}

void writeRaw(const Sequence& record, CharWriter& out) {
  const std::uint32_t length = spelledLength(record);
  for (std::size_t k = 0; k < length;) {
    std::size_t n = std::min<std::size_t>(length - k, CharWriter::kRoom);
    spellCodes(*record.alphabet, record.codes.data() + k, n, out.room(n));
    out.commit(n);
    k += n;
  }
  out.put('\n');
}

void writeRaw(const SequenceSet& set, CharWriter& out) {
  for (const Sequence& record : set.sequences) writeRaw(record, out);
}
