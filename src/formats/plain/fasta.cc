#include "formats/plain/fasta.h"

#include <array>
#include <cstring>
#include <string>

#include "core/byte_table.h"
#include "core/line_scan.h"
#include "core/text.h"
#include "core/wrap.h"

namespace {

// Bytes that sequence text may hold between positions: they are not
// positions. Digits are layout too in text that numbers its lines.
template <Layout layout>
constexpr std::array<std::uint8_t, 256> kLayout = [] {
  std::array<std::uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\r'] = t['\n'] = 1;
  if (layout == Layout::whiteAndDigits)
    for (int c = '0'; c <= '9'; ++c) t[c] = 1;
  return t;
}();

// True when the n bytes hold a blank, TAB or CR (or a digit): 16 bytes at a
// time (anyLane), a text shorter than that one byte at a time.
template <Layout layout>
[[gnu::always_inline]] inline bool holdsLayout(const unsigned char* p, std::size_t n) {
  auto layoutIn = [](ByteBlock b) {
    ByteBlock hit = (ByteBlock)((b == ' ') | (b == '\t') | (b == '\r'));
    if constexpr (layout == Layout::whiteAndDigits) hit |= (ByteBlock)((ByteBlock)(b - '0') < 10);
    return hit;
  };
  if (n >= sizeof(ByteBlock)) return anyLane(p, n, layoutIn);
  bool found = false;
  for (std::size_t i = 0; i < n; ++i) found |= kLayout<layout>[p[i]] != 0;
  return found;
}

// Line by line: most lines hold no layout byte but their end, so each line is
// converted whole (vector code for the ascii alphabet) and only one that does
// hold a blank, TAB or CR (or a digit) is converted again, byte by byte.
template <Layout layout>
[[gnu::always_inline]] inline void appendSymbolsOf(std::span<const char> text, const Alphabet& alphabet, Codes& codes) {
  const unsigned char* src = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::uint8_t* lookup = alphabet.lookup.data();
  const std::uint8_t* isLayout = kLayout<layout>.data();
  std::size_t old = codes.size();
  codes.resizeUninitialized(old + n);
  std::uint8_t* dst = codes.data() + old;
  std::size_t i = 0;
  while (i < n) {
    const void* lf = std::memchr(src + i, '\n', n - i);
    std::size_t lineEnd = lf != nullptr ? static_cast<const unsigned char*>(lf) - src : n;
    if (holdsLayout<layout>(src + i, lineEnd - i)) {
      // Every byte is stored, and the write position only moves past
      // positions, so layout bytes are overwritten by the next symbol.
      std::uint8_t* out = dst;
      for (std::size_t k = i; k < lineEnd; ++k) {
        unsigned char c = src[k];
        *out = lookup[c];
        out += 1 - isLayout[c];
      }
      dst = out;
    } else {
      encodeBytes(alphabet, reinterpret_cast<const char*>(src + i), lineEnd - i, dst);
      dst += lineEnd - i;
    }
    i = lineEnd + (lf != nullptr ? 1 : 0);
  }
  codes.resizeUninitialized(dst - codes.data());
}

constexpr ByteSet kHeaderMark(">");
constexpr ByteSet kNameEnd(" \t\r\n");

}  // namespace

void appendSymbols(std::span<const char> text, const Alphabet& alphabet, Codes& codes, Layout layout) {
  if (layout == Layout::white) appendSymbolsOf<Layout::white>(text, alphabet, codes);
  else appendSymbolsOf<Layout::whiteAndDigits>(text, alphabet, codes);
}

LeadIn skipToHeaderMark(CharReader& in) {
  LeadIn leadIn;
  // The scan hands out nothing when the header comes first, as it does
  // everywhere but at the start of a file.
  const int c = in.scanUntil(kHeaderMark, Stop::consume, [&](std::span<const char> s) {
    for (char b : s) leadIn.skippedText = leadIn.skippedText || !isWhite(static_cast<unsigned char>(b));
  });
  leadIn.found = c != EOF;
  return leadIn;
}

namespace {

// The header line of the record at the start of the buffer, read there in
// one scan where it is the common kind: it starts with '>' and a byte that
// is no blank, its LF is in the buffer and it holds no CR. False (nothing
// consumed) for every other header, which readHeader reads.
bool readPlainHeader(Sequence& record, CharReader& in) {
  const std::span<const char> w = in.window();
  if (w.size() < 2 || w[0] != '>' || isBlank(w[1])) return false;
  const char* header = w.data() + 1;
  const LineScan line = scanLine(header, w.size() - 1);
  if (line.end == w.size() - 1 || line.hasCr) return false;
  // Appended to the emptied texts: simpler than assign(), which must allow
  // for a source inside the string.
  record.name->append(header, line.firstBlank);
  if (line.firstBlank == line.end) {
    record.comment.reset();
  } else {
    std::size_t at = line.firstBlank + 1;
    while (at < line.end && isBlank(header[at])) ++at;
    record.comment->append(header + at, line.end - at);
  }
  in.advance(line.end + 2);
  return true;
}

// The header line after the '>' (consumed), in every form.
void readHeader(Sequence& record, CharReader& in) {
  // Blanks between '>' and the name are common ("> HBA_HUMAN ..."); they
  // are skipped, so only a header of '>' and blanks has an empty name.
  const bool blanksFirst = isBlank(in.peek());
  skipBlanks(in);

  // The name runs to the first layout byte (blank, TAB, CR, LF), which is
  // consumed.
  std::string& name = *record.name;
  int c = in.scanUntil(kNameEnd, Stop::consume, [&](std::span<const char> s) { name.append(s.data(), s.size()); });

  // The comment is the rest of the header line after the blanks that follow
  // the name, every CR dropped. A header that ends right after its name (CRs
  // aside) has none, so ">x" is written back as ">x" and ">x " as ">x "; the
  // blanks of a header without a name ("> ") come after its empty name.
  std::string& comment = *record.comment;
  if (c == '\r') {
    appendLineWithoutCr(in, comment);
    std::size_t blanks = 0;
    while (blanks < comment.size() && isBlank(comment[blanks])) ++blanks;
    const bool endsAtName = comment.empty();
    comment.erase(0, blanks);
    if (endsAtName && !(name.empty() && blanksFirst)) record.comment.reset();
  } else if (c != EOF && c != '\n') {
    skipBlanks(in);
    appendLineWithoutCr(in, comment);
  } else if (!(name.empty() && blanksFirst)) {
    record.comment.reset();
  }
}

// Sequence text up to the next '>' (left unread) or the end of the input,
// each part of the buffer up to the '>' packed to codes in one pass by
// pack(from, n, to), which returns how many codes it wrote.
template <typename Pack>
void readPackedText(Codes& codes, CharReader& in, Pack pack) {
  for (;;) {
    const std::span<const char> w = in.window();
    if (w.empty()) return;
    const void* mark = std::memchr(w.data(), '>', w.size());
    const std::size_t n = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - w.data()) : w.size();
    const std::size_t old = codes.size();
    codes.resizeUninitialized(old + n);
    codes.resizeUninitialized(old + pack(w.data(), n, codes.data() + old));
    in.advance(n);
    if (mark != nullptr) return;
  }
}

}  // namespace

LeadIn readFasta(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  // A record read into the one before keeps the room of its name, comment
  // and codes: reading a million reads allocates nothing per read.
  startRecord(record, alphabet, Carries::comment);
  LeadIn leadIn;
  if (!readPlainHeader(record, in)) {
    // An input found ended by the look at the buffer is not read again (a
    // terminal would wait for a second end).
    if (in.eof()) return LeadIn{.found = false};
    leadIn = skipToHeaderMark(in);
    if (!leadIn.found) return leadIn;
    readHeader(record, in);
  }

  // The sequence text runs to the next '>', left unread, or the end of the input.
  // Where every byte's code is the byte minus 1, packed and shifted; where
  // the processor maps 64 bytes at a time (wideTablesRun()), packed and
  // looked up, instead of line by line.
  if (alphabet.codesAreBytesMinusOne) {
    readPackedText(record.codes, in,
                   [](const char* from, std::size_t n, std::uint8_t* to) { return packShifted(from, n, 0xFF, to); });
  } else if (wideTablesRun()) {
    readPackedText(record.codes, in, [&](const char* from, std::size_t n, std::uint8_t* to) {
      return packMapped(alphabet.lookup.data(), from, n, to);
    });
  } else {
    in.scanUntil(kHeaderMark, Stop::leave,
                 [&](std::span<const char> s) { appendSymbolsOf<Layout::white>(s, alphabet, record.codes); });
  }
  record.length = static_cast<std::uint32_t>(record.codes.size());
  return leadIn;
}

void readFasta(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  while (!in.eof()) {
    Sequence record;
    if (readFasta(record, alphabet, in).found) set.sequences.push_back(std::move(record));
  }
}

void writeFasta(const Sequence& record, CharWriter& out, std::uint32_t width) {
  writeHeader(out, '>', record.name, record.comment);
  const std::uint32_t length = spelledLength(record);
  if (length != 0) writeWrappedCodes(out, *record.alphabet, record.codes.data(), length, width);
  out.put('\n');
}

void writeFasta(const SequenceSet& set, CharWriter& out, std::uint32_t width) {
  for (const Sequence& record : set.sequences) writeFasta(record, out, width);
}
