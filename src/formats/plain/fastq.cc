#include "formats/plain/fastq.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/line_scan.h"
#include "core/text.h"
#include "core/wrap.h"

namespace {

constexpr ByteSet kLineEnd("\n");
// A sequence line's end, and the bytes it may not hold.
constexpr ByteSet kSequenceStops("\n \t");

// Hands the bytes of the next line, without its LF, to take(std::span) in
// one or more parts (a line may run across buffer refills; an empty line
// hands none), consumes the LF and counts the line. False when the input has
// no byte left.
template <class Take>
bool scanLine(CharReader& in, FastqContext& context, Take&& take) {
  // The scan ends at the input's end without a span only where no byte was
  // left: a line, even an empty one, either ends in an LF or hands a span.
  bool any = false;
  const int end = in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) {
    any = true;
    take(s);
  });
  if (end == EOF && !any) return false;
  ++context.line;
  return true;
}

// Collects the next line into `line` (its CRs before the LF dropped) and counts it.
bool readCountedLine(CharReader& in, FastqContext& context, std::string& line) {
  line.clear();
  bool any = scanLine(in, context, [&](std::span<const char> s) { line.append(s.data(), s.size()); });
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool fault(FastqContext& context, std::uint64_t line, const std::string& what) {
  context.error = context.source + " line " + std::to_string(line) + ": " + what;
  return false;
}

// Splits a header line (the '@' already taken off) as a FASTA header is split:
// the name runs to the first blank, TAB or CR; blanks and TABs after it are
// skipped; the rest, CRs dropped, is the comment, which is absent when empty.
// The comment is made in `room`'s storage.
void splitHeader(std::string_view header, Sequence& record, std::string& room) {
  std::size_t nameEnd = header.find_first_of(" \t\r");
  if (nameEnd == std::string_view::npos) nameEnd = header.size();
  record.name->assign(header.data(), nameEnd);
  std::size_t at = nameEnd < header.size() ? nameEnd + 1 : nameEnd;
  while (at < header.size() && isBlank(header[at])) ++at;
  if (at == header.size()) return;
  std::string& comment = record.comment.emplace(std::move(room));
  comment.clear();
  while (at < header.size()) {
    std::size_t cr = header.find('\r', at);
    if (cr == std::string_view::npos) cr = header.size();
    comment.append(header.data() + at, cr - at);
    at = cr + 1;
  }
  if (comment.empty()) record.comment.reset();
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Quality characters are the printable ones, '!' (Phred 0) to '~'.
bool isQuality(unsigned char c) { return static_cast<unsigned char>(c - '!') <= '~' - '!'; }

// Index of the first byte of text[0, n) that is no quality character, or n.
// Lines are short and almost always sound: one pass over the whole line, 16
// bytes at a time (anyLane), and the place searched for only after.
std::size_t firstNonQuality(const char* text, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  auto outside = [](ByteBlock b) { return (ByteBlock)((ByteBlock)(b - '!') > '~' - '!'); };
  if (n >= sizeof(ByteBlock) && !anyLane(p, n, outside)) return n;
  for (std::size_t i = 0; i < n; ++i)
    if (!isQuality(p[i])) return i;
  return n;
}

std::string byteText(unsigned char c) {
  static const char* const kHex = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

namespace {

// The record at the start of the buffer, read there where it is the common
// kind: its four lines are whole in the buffer, none holds a CR, the header
// begins with '@', the one sequence line is not empty and holds no blank or
// TAB, the '+' line is bare or repeats the title or the name, and the one
// quality line is as long as the sequence and sound. False (nothing
// consumed) for every other record, which the line-by-line reading takes,
// and which finds any fault.
bool readPlainRecord(Sequence& record, const Alphabet& alphabet, std::span<const char> w, CharReader& in,
                     FastqContext& context) {
  const char* p = w.data();
  const std::size_t n = w.size();
  if (p[0] != '@') return false;
  const LineScan header = ::scanLine(p, n);
  const std::size_t sequence = header.end + 1;
  if (header.end == n || header.hasCr || sequence >= n || p[sequence] == '+' || p[sequence] == '@' ||
      p[sequence] == '\n')
    return false;
  const LineScan line = ::scanLine(p + sequence, n - sequence);
  const std::size_t length = line.end;
  const std::size_t plus = sequence + length + 1;
  if (line.end == n - sequence || line.firstBlank != line.end || line.hasCr || plus >= n || p[plus] != '+')
    return false;
  const void* plusEnd = std::memchr(p + plus, '\n', n - plus);
  if (plusEnd == nullptr) return false;
  const std::string_view repeated(p + plus + 1, static_cast<std::size_t>(static_cast<const char*>(plusEnd) - p) - plus - 1);
  const std::string_view title(p + 1, header.end - 1);
  const std::size_t quality = plus + 1 + repeated.size() + 1;
  if (!repeated.empty() && (repeated.back() == '\r' || (repeated != title && repeated != title.substr(0, header.firstBlank - 1))))
    return false;
  if (quality + length >= n || p[quality + length] != '\n' || firstNonQuality(p + quality, length) != length)
    return false;
  splitHeader(title, record, context.commentRoom);
  record.codes.resizeUninitialized(length);
  encodeBytes(alphabet, p + sequence, length, record.codes.data());
  record.length = static_cast<std::uint32_t>(length);
  record.assignment->assign(p + quality, length);
  context.line += 4;
  in.advance(quality + length + 1);
  return true;
}

}  // namespace

bool readFastq(Sequence& record, const Alphabet& alphabet, CharReader& in, FastqContext& context) {
  // The comment a record may lack keeps its room for the next one's.
  if (record.comment) context.commentRoom.swap(*record.comment);
  startRecord(record, alphabet, Carries::quality);
  const std::span<const char> w = in.window();
  // An input found ended by the look at the buffer is not read again (a
  // terminal would wait for a second end).
  if (w.empty()) return false;
  if (readPlainRecord(record, alphabet, w, in, context)) return true;

  // The header, after any blank lines.
  std::string& header = context.header;
  do {
    if (!readCountedLine(in, context, header)) return false;
  } while (header.empty());
  if (header[0] != '@')
    return fault(context, context.line, "a record must begin with a header line starting with '@'");
  splitHeader(std::string_view(header).substr(1), record, context.commentRoom);
  const std::string& name = *record.name;

  // Sequence lines up to the '+' line.
  Codes& codes = record.codes;
  const bool oneLineEach = context.lines == FastqLines::oneEach;
  static const std::string kOneLineEach =
      "; --shard splits only FASTQ of one sequence line and one quality line per record";
  for (std::uint64_t sequenceLines = 0;; ++sequenceLines) {
    int c = in.peek();
    if (c == EOF) return fault(context, context.line, "the input ends inside record " + quoted(name));
    if (c == '+') {
      in.get();
      std::string& plus = context.plus;  // what follows the '+'
      readCountedLine(in, context, plus);
      // A '+' line may repeat the title, or the name alone; another title
      // shows records out of step.
      if (!plus.empty() && plus.compare(0, std::string::npos, header, 1) != 0 && plus != name)
        return fault(context, context.line,
                     "the '+' line of " + quoted(name) + " repeats another title, " + quoted(plus));
      break;
    }
    if (c == '@')
      return fault(context, context.line + 1, "record " + quoted(name) + " has no '+' line");
    if (oneLineEach && sequenceLines == 1)
      return fault(context, context.line + 1,
                   "record " + quoted(name) + " has a second sequence line" + kOneLineEach);
    // Every CR before the line end is layout, not a position: a written
    // record must read back as itself, and no line the writer makes can end
    // in a CR that is data.
    std::size_t trailingCrs = 0;
    const auto take = [&](std::span<const char> s) {
      const char* data = s.data();
      const std::size_t n = s.size();
      std::size_t old = codes.size();
      codes.resizeUninitialized(old + n);
      encodeBytes(alphabet, data, n, codes.data() + old);
      std::size_t run = 0;
      while (run < n && data[n - 1 - run] == '\r') ++run;
      trailingCrs = run == n ? trailingCrs + n : run;
    };
    // The scan of the line stops at its first blank or TAB too; that byte is
    // taken as the others are, and the rest of the line is read to its end.
    const std::size_t start = codes.size();
    const int stop = in.scanUntil(kSequenceStops, Stop::consume, take);
    std::size_t blankAt = 0;  // bytes before the first blank or TAB
    if (stop == ' ' || stop == '\t') {
      blankAt = codes.size() - start;
      const char blank = static_cast<char>(stop);
      take(std::span<const char>(&blank, 1));
      in.scanUntil(kLineEnd, Stop::consume, take);
    }
    ++context.line;  // the line has a byte: the one peeked at
    codes.resizeUninitialized(codes.size() - trailingCrs);
    if (stop == ' ' || stop == '\t')
      return fault(context, context.line,
                   "sequence of " + quoted(name) + " holds " + (stop == ' ' ? "a blank" : "a TAB") +
                       " at column " + std::to_string(blankAt + 1));
  }
  const std::size_t length = codes.size();
  record.length = static_cast<std::uint32_t>(length);

  // Quality lines until they cover the sequence. A line may begin with '@'
  // (Phred 31); one that does after a short quality line is taken to be the
  // next header, and the count before it is the one reported.
  std::string& quality = *record.assignment;
  quality.reserve(length);
  std::uint64_t lastLine = context.line;
  bool firstLine = true;
  while (quality.size() < length) {
    const int c = in.peek();
    const std::size_t had = quality.size();
    if (c == EOF)
      return fault(context, lastLine,
                   "quality of " + quoted(name) + " has " + std::to_string(had) +
                       " characters, sequence has " + std::to_string(length));
    if (oneLineEach && !firstLine)
      return fault(context, context.line + 1,
                   "record " + quoted(name) + " has a second quality line" + kOneLineEach);
    scanLine(in, context, [&](std::span<const char> s) { quality.append(s.data(), s.size()); });
    while (quality.size() > had && quality.back() == '\r') quality.pop_back();
    if (quality.size() > length) {
      const bool nextHeader = !firstLine && c == '@';
      const std::size_t count = nextHeader ? had : quality.size();
      return fault(context, nextHeader ? lastLine : context.line,
                   "quality of " + quoted(name) + " has " + std::to_string(count) +
                       " characters, sequence has " + std::to_string(length));
    }
    if (std::size_t k = firstNonQuality(quality.data() + had, quality.size() - had);
        had + k < quality.size())
      return fault(context, context.line,
                   "quality of " + quoted(name) + " holds " +
                       byteText(static_cast<unsigned char>(quality[had + k])) + " at column " +
                       std::to_string(k + 1) + ", outside '!' to '~'");
    if (quality.size() > had) lastLine = context.line;
    firstLine = false;
  }
  return true;
}

bool readFastq(SequenceSet& set, const Alphabet& alphabet, CharReader& in, FastqContext& context) {
  Sequence record;
  while (readFastq(record, alphabet, in, context)) set.sequences.push_back(std::move(record));
  return context.error.empty();
}

void writeFastq(const Sequence& record, CharWriter& out) {
  out.put('@');
  if (record.name) writeNameWord(out, *record.name);
  if (record.comment && !record.comment->empty()) {
    out.put(' ');
    // In runs between the LFs and CRs, which are written as blanks.
    static constexpr ByteSet kBreaks("\n\r");
    const std::string& comment = *record.comment;
    for (std::size_t at = 0; at < comment.size();) {
      const std::size_t run = kBreaks.find(comment.data() + at, comment.size() - at);
      out.write(comment.data() + at, run);
      at += run;
      if (at == comment.size()) break;
      out.put(' ');
      ++at;
    }
  }
  out.put('\n');

  // Sequence and quality stay the same length, so the record reads back even
  // when a record claims more positions than it has codes. The symbols are
  // spelt into the writer's buffer itself.
  const Alphabet* alphabet = record.alphabet;
  const std::size_t length = spelledLength(record);
  const std::uint8_t* codes = record.codes.data();
  for (std::size_t k = 0; k < length;) {
    const std::size_t n = std::min(CharWriter::kRoom, length - k);
    spellCodes(*alphabet, codes + k, n, out.room(n));
    out.commit(n);
    k += n;
  }
  out.write("\n+\n", 3);

  std::size_t given = 0;
  if (record.assignment) {
    given = std::min(length, record.assignment->size());
    out.write(record.assignment->data(), given);
  }
  if (given < length) {
    char buffer[8192];
    std::memset(buffer, 'I', sizeof buffer);
    for (std::size_t k = given; k < length;) {
      const std::size_t n = std::min(sizeof buffer, length - k);
      out.write(buffer, n);
      k += n;
    }
  }
  out.put('\n');
}

void writeFastq(const SequenceSet& set, CharWriter& out) {
  for (const Sequence& record : set.sequences) writeFastq(record, out);
}
