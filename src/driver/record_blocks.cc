#include "driver/record_blocks.h"

#include <algorithm>
#include <cstring>

#include "core/byte_table.h"
#include "core/line_scan.h"
#include "core/text.h"
#include "driver/format_guess.h"
#include "driver/formats.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SEQCUT_WIDE_SCAN 1
#endif

namespace {

// A block's bytes larger than this (a long record's) are freed once read.
constexpr std::size_t kKeptBlockRoom = std::size_t{4} << 20;

// The bytes `c` in `bytes`, 16 at a time: each lane counts its matches in
// a byte, added up before it could wrap.
std::uint64_t countOf(char c, std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t count = 0;
  std::size_t i = 0;
  ByteBlock mark;
  for (unsigned char& lane : reinterpret_cast<unsigned char(&)[sizeof mark]>(mark)) lane = static_cast<unsigned char>(c);
  while (i + sizeof(ByteBlock) <= n) {
    ByteBlock lanes{};
    const std::size_t end = std::min(n, i + 255 * sizeof(ByteBlock));
    for (; i + sizeof(ByteBlock) <= end; i += sizeof(ByteBlock)) {
      ByteBlock b;
      std::memcpy(&b, p + i, sizeof b);
      lanes -= reinterpret_cast<ByteBlock>(b == mark);
    }
    for (unsigned char lane : reinterpret_cast<unsigned char(&)[sizeof lanes]>(lanes)) count += lane;
  }
  for (; i < n; ++i) count += p[i] == c ? 1 : 0;
  return count;
}

std::size_t withoutTrailingCrs(const char* line, std::size_t n) {
  while (n != 0 && line[n - 1] == '\r') --n;
  return n;
}

// The last '>' that starts a line in bytes[from, size), past byte 0.
std::optional<std::size_t> lastHeaderStart(std::string_view bytes, std::size_t from) {
  std::size_t end = bytes.size();
  while (end > from) {
    const void* hit = ::memrchr(bytes.data() + from, '>', end - from);
    if (hit == nullptr) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    if (at != 0 && bytes[at - 1] == '\n') return at;
    end = at;
  }
  return std::nullopt;
}

// One line of the FASTQ walk over whole lines, bytes[at, end) before its
// LF: the reader's own rules for where a record ends (see readFastq),
// counting lengths only.
[[gnu::always_inline]] inline void walkFastqLine(BorderScan& scan, const char* data, std::size_t at, std::size_t end,
                                                 std::optional<Border>& last) {
  using Fastq = BorderScan::Fastq;
  const std::size_t size = end - at;
  const std::size_t text = withoutTrailingCrs(data + at, size);
  const char first = size != 0 ? data[at] : '\n';
  ++scan.lines;
  bool border = false;
  switch (scan.state) {
    case Fastq::header:
      if (text == 0) break;  // a blank line before a header
      if (first != '@') {
        border = true;  // no header: the reader stops here
        break;
      }
      scan.state = Fastq::sequence;
      scan.length = 0;
      break;
    case Fastq::sequence:
      if (first == '+') {
        scan.state = Fastq::quality;
        scan.quality = 0;
        border = scan.length == 0;
      } else if (first == '@') {
        border = true;  // no '+' line: the reader stops here
      } else {
        scan.length += text;
      }
      break;
    case Fastq::quality:
      scan.quality += text;
      border = scan.quality >= scan.length;  // longer: the reader stops here
      break;
  }
  if (border) {
    scan.state = Fastq::header;
    last = Border{end + 1, scan.lines};
  }
}

std::optional<Border> scanFastqByLines(BorderScan& scan, std::string_view bytes, std::size_t& scanned) {
  std::optional<Border> last;
  const char* data = bytes.data();
  std::size_t at = scanned;
  for (;;) {
    const void* lf = std::memchr(data + at, '\n', bytes.size() - at);
    if (lf == nullptr) break;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    walkFastqLine(scan, data, at, end, last);
    at = end + 1;
  }
  scanned = at;
  return last;
}

#if SEQCUT_WIDE_SCAN
// The same walk with the line ends of 64 bytes found at once (a mask of
// their LFs, taken bit by bit): one compare per block instead of a search
// started for every line of a few dozen bytes.
__attribute__((target("avx512f,avx512bw"))) std::optional<Border> scanFastqByBlocks(BorderScan& scan,
                                                                                  std::string_view bytes,
                                                                                  std::size_t& scanned) {
  std::optional<Border> last;
  const char* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t at = scanned;
  const __m512i lf = _mm512_set1_epi8('\n');
  for (std::size_t block = at; block < n; block += 64) {
    // A whole block with a plain load: a masked one, here on every block,
    // costs several times as much on some processors.
    const std::size_t left = n - block;
    std::uint64_t ends;
    if (left >= 64) {
      ends = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(data + block), lf);
    } else {
      const __mmask64 lanes = (__mmask64{1} << left) - 1;
      ends = _mm512_mask_cmpeq_epi8_mask(lanes, _mm512_maskz_loadu_epi8(lanes, data + block), lf);
    }
    while (ends != 0) {
      const std::size_t end = block + static_cast<std::size_t>(__builtin_ctzll(ends));
      ends &= ends - 1;
      walkFastqLine(scan, data, at, end, last);
      at = end + 1;
    }
  }
  scanned = at;
  return last;
}
#endif

std::optional<Border> scanFastq(BorderScan& scan, std::string_view bytes, std::size_t& scanned) {
#if SEQCUT_WIDE_SCAN
  if (wideTablesRun()) return scanFastqByBlocks(scan, bytes, scanned);
#endif
  return scanFastqByLines(scan, bytes, scanned);
}

// PIR and NBRF: a walk through the parts of each record, each up to the
// byte its reader looks for (see readPir and readNbrf), with memchr.
std::optional<Border> scanMarked(BorderScan& scan, std::string_view bytes, std::size_t& scanned) {
  using Part = BorderScan::Marked;
  const bool pir = scan.rule == BlockRule::pir;
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::optional<Border> last;
  std::size_t at = scanned;
  // The next `c` from `at` on, before `end`.
  auto find = [&](char c, std::size_t end) -> std::optional<std::size_t> {
    const void* hit = at < end ? std::memchr(data + at, c, end - at) : nullptr;
    if (hit == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - data);
  };
  // The next '>' from `at` on: NBRF looks for it in the letters, and again
  // after their '*' line, which it most often lies past; one search serves
  // both.
  std::size_t markFrom = size;               // where the last search began
  std::optional<std::size_t> markAt;         // what it found
  auto nextMark = [&]() -> std::optional<std::size_t> {
    if (markFrom > at || (markAt && *markAt < at)) {
      markFrom = at;
      markAt = find('>', size);
    }
    return markAt;
  };
  // Moves past the next `c`, into `next`; false (all scanned) without one.
  auto pass = [&](char c, Part next) {
    const std::optional<std::size_t> hit = c == '>' ? nextMark() : find(c, size);
    if (!hit) {
      at = size;
      return false;
    }
    at = *hit + 1;
    scan.part = next;
    return true;
  };
  // NBRF, past the first '>': a '>' that starts a line starts a record
  // whatever part of one the line before was (a header's LF leads to a
  // header straight after it, a title's or a letter line's to letters, the
  // '*' line's to the text between), and the walk goes on from there as from
  // any header. So the walk need only start at the last such '>': the
  // borders before it are not wanted, and the part at the end is the same.
  if (!pir && scan.part != Part::leadIn) {
    if (const std::optional<std::size_t> start = lastHeaderStart(bytes, at)) {
      last = Border{*start, 0};
      at = *start + 1;
      scan.part = Part::header;
    }
  }
  while (at < size) {
    switch (scan.part) {
      case Part::leadIn:
        // Text before the operand's first '>' goes with the first record,
        // which that '>' starts (anywhere in a line, as the reader takes it).
        pass('>', Part::header);
        break;
      case Part::between:
        // Both readers skip to the next '>', anywhere in a line.
        if (pass('>', Part::header)) last = Border{at - 1, 0};
        break;
      case Part::header:
        pass('\n', pir ? Part::letters : Part::afterHeader);
        break;
      case Part::afterHeader:
        // NBRF: a header straight after a header has no title line.
        if (data[at] == '>') {
          last = Border{at, 0};
          ++at;
          scan.part = Part::header;
        } else {
          scan.part = Part::title;
        }
        break;
      case Part::title:
        pass('\n', Part::letters);
        break;
      case Part::letters: {
        // PIR's letters end at their '*' only (a '>' before it is a
        // position); NBRF's at a '*' or a '>', which starts the next record.
        if (pir) {
          pass('*', Part::afterStar);
          break;
        }
        const std::optional<std::size_t> mark = nextMark();
        const std::optional<std::size_t> star = find('*', mark.value_or(size));
        if (star) {
          at = *star + 1;
          scan.part = Part::starLine;
        } else if (mark) {
          last = Border{*mark, 0};
          at = *mark + 1;
          scan.part = Part::header;
        } else {
          at = size;
        }
        break;
      }
      case Part::afterStar:
        // PIR: the byte after the '*' (its line end, as a rule) is read
        // with it, whatever it is.
        ++at;
        scan.part = Part::between;
        break;
      case Part::starLine:
        pass('\n', Part::between);
        break;
    }
  }
  scanned = at;
  return last;
}

// Free: a record ends at a line end followed by a blank line (blanks, TABs
// and CRs only), and the next one starts at the first byte that is no
// layout after it (see readFree); a run of layout bytes that holds two line
// ends is such a place. Nothing is kept from one scan to the next but the
// count: an undecided run is scanned again from its first line end.
std::optional<Border> scanFree(BorderScan& scan, std::string_view bytes, std::size_t& scanned) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::optional<Border> last;
  std::size_t at = scanned;
  for (;;) {
    const void* lf = at < size ? std::memchr(data + at, '\n', size - at) : nullptr;
    if (lf == nullptr) {
      at = size;
      break;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    std::size_t k = end + 1;
    while (k < size && isBlankOrCr(data[k])) ++k;
    if (k == size) {
      at = end;  // undecided until more bytes come
      break;
    }
    if (data[k] != '\n') {
      at = k;
      continue;
    }
    while (k < size && isWhite(data[k])) ++k;
    if (k == size) {
      at = end;
      break;
    }
    ++scan.lines;
    last = Border{k, scan.lines};
    at = k;
  }
  scanned = at;
  return last;
}

// how: the reader's own walk (see readHow and skipHowLeadIn), counting
// only: a header line with the record's length, then lines whose leading
// run (up to a blank, a TAB, a CR or the line end) gives that many symbols,
// then as many assignment characters; the layout after it, then the next
// header. Whole lines only, as they are read.
std::optional<Border> scanHow(BorderScan& scan, std::string_view bytes, std::size_t& scanned) {
  using Part = BorderScan::Counted;
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::optional<Border> last;
  std::size_t at = scanned;
  // The line end at or after `at`, if the bytes hold it.
  auto lineEnd = [&]() -> std::optional<std::size_t> {
    const void* lf = at < size ? std::memchr(data + at, '\n', size - at) : nullptr;
    if (lf == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(lf) - data);
  };
  for (;;) {
    if (scan.counted == Part::leadIn || scan.counted == Part::between) {
      while (at < size && isWhite(data[at])) ++at;
      if (at == size) break;
      if (scan.counted == Part::leadIn && !isDigit(data[at])) {
        // Text before the first header: skipped line by line.
        const std::optional<std::size_t> end = lineEnd();
        if (!end) break;
        at = *end + 1;
        continue;
      }
      if (scan.counted == Part::between) last = Border{at, 0};
      scan.counted = Part::header;
    }
    if (scan.counted == Part::header) {
      const std::optional<std::size_t> end = lineEnd();
      if (!end) break;
      std::uint32_t length = 0;
      for (std::size_t k = at; isDigit(data[k]); ++k) length = length * 10 + static_cast<std::uint32_t>(data[k] - '0');
      scan.promised = length;
      scan.owed = length;
      scan.counted = Part::symbols;
      at = *end + 1;
    }
    // The symbol lines, then the assignment lines: each line's leading run.
    while (scan.owed != 0) {
      const LineScan line = scanLine(data + at, size - at);
      if (at + line.end == size) break;  // not a whole line yet
      std::size_t run = line.firstBlank;
      if (line.hasCr) {
        const void* cr = std::memchr(data + at, '\r', run);
        if (cr != nullptr) run = static_cast<std::size_t>(static_cast<const char*>(cr) - (data + at));
      }
      scan.owed -= std::min<std::uint64_t>(run, scan.owed);
      at += line.end + 1;
      if (scan.owed == 0 && scan.counted == Part::symbols) {
        scan.counted = Part::assignment;
        scan.owed = scan.promised;
      }
    }
    if (scan.owed != 0) break;
    scan.counted = Part::between;
  }
  scanned = at;
  return last;
}

}  // namespace

std::optional<BlockRule> blockRuleOf(const ReaderEntry* reader) {
  if (reader == nullptr) return std::nullopt;
  if (reader == findReader("fasta")->entry) return BlockRule::fasta;
  if (reader == findReader("fastq")->entry) return BlockRule::fastq;
  if (reader == findReader("tab")->entry) return BlockRule::tab;
  if (reader == findReader("pir")->entry) return BlockRule::pir;
  if (reader == findReader("nbrf")->entry) return BlockRule::nbrf;
  // An SSA record, as a FASTA one, runs to a '>' at the start of a line
  // (its data lines are read whole): the same borders.
  if (reader == findReader("ssa")->entry) return BlockRule::fasta;
  if (reader == findReader("raw")->entry) return BlockRule::raw;
  if (reader == findReader("free")->entry) return BlockRule::free;
  if (reader == findReader("how")->entry) return BlockRule::how;
  return std::nullopt;
}

std::optional<Border> scanBorders(BorderScan& scan, std::string_view bytes, std::size_t& scanned) {
  std::size_t from = scanned;
  switch (scan.rule) {
    case BlockRule::fastq:
      return scanFastq(scan, bytes, scanned);
    case BlockRule::pir:
    case BlockRule::nbrf:
      return scanMarked(scan, bytes, scanned);
    case BlockRule::free:
      return scanFree(scan, bytes, scanned);
    case BlockRule::how:
      return scanHow(scan, bytes, scanned);
    case BlockRule::raw: {
      // Every line is a record: its count numbers the records after it.
      scanned = bytes.size();
      if (from >= bytes.size()) return std::nullopt;
      const std::size_t ends = recordsAbout(BlockRule::raw, bytes.substr(from));
      if (ends == 0) return std::nullopt;
      scan.lines += ends;
      const char* lf = static_cast<const char*>(::memrchr(bytes.data() + from, '\n', bytes.size() - from));
      return Border{static_cast<std::size_t>(lf - bytes.data()) + 1, scan.lines};
    }
    case BlockRule::tab: {
      // A record ends at its first LF or CR (a file of CR line ends too).
      scanned = bytes.size();
      if (from >= bytes.size()) return std::nullopt;
      const char* lf = static_cast<const char*>(::memrchr(bytes.data() + from, '\n', bytes.size() - from));
      const char* after = lf != nullptr ? lf + 1 : bytes.data() + from;  // a CR past the last LF
      const char* cr = static_cast<const char*>(::memrchr(after, '\r', bytes.data() + bytes.size() - after));
      const char* end = cr != nullptr ? cr : lf;
      if (end == nullptr) return std::nullopt;
      return Border{static_cast<std::size_t>(end - bytes.data()) + 1, 0};
    }
    case BlockRule::fasta: {
      scanned = bytes.size();
      if (!scan.headerSeen) {
        // Text before the first '>' is the first record's lead-in, and that
        // '>' starts the first record: no border up to it.
        const void* mark = from < bytes.size() ? std::memchr(bytes.data() + from, '>', bytes.size() - from) : nullptr;
        if (mark == nullptr) return std::nullopt;
        scan.headerSeen = true;
        from = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()) + 1;
      }
      std::optional<std::size_t> at = lastHeaderStart(bytes, from);
      if (!at) return std::nullopt;
      return Border{*at, 0};
    }
  }
  return std::nullopt;
}

std::uint64_t recordsAbout(BlockRule rule, std::string_view bytes) {
  const char mark = rule == BlockRule::fasta || rule == BlockRule::pir || rule == BlockRule::nbrf ? '>' : '\n';
  const std::uint64_t count = countOf(mark, bytes);
  if (rule == BlockRule::fastq) return count / 4;
  if (rule == BlockRule::how) return count / 5;
  return rule == BlockRule::free ? count / 2 : count;
}

std::uint64_t recordsOfLastBlock(const BorderScan& scan, std::string_view bytes, std::uint64_t records) {
  if (scan.rule == BlockRule::free) return scan.lines + 1 - records;  // the first record is there, if empty
  if (scan.rule != BlockRule::raw) return 0;
  // A record each line end ends, and the text after the last one when it
  // has positions (a byte other than CR): the reader meets the end there.
  const std::size_t lastEnd = bytes.rfind('\n');
  const std::string_view tail = lastEnd == std::string_view::npos ? bytes : bytes.substr(lastEnd + 1);
  return recordsAbout(BlockRule::raw, bytes) + (tail.find_first_not_of('\r') != std::string_view::npos ? 1 : 0);
}

BlockRecords::BlockRecords(RecordBlock& block)
    : block_(block), in_(CharReader::overBuffer(std::move(block.bytes))) {
  fastq_.source = block.source;
  fastq_.line = block.line;
  fastq_.lines = block.fastqLines;
}

BlockRecords::~BlockRecords() {
  if (!released_) block_.bytes = in_.releaseBuffer();
}

void BlockRecords::applyEnd() {
  if (endApplied_ || !block_.end) return;
  endApplied_ = true;
  if (block_.end->failure) fail(block_.end->failure->status, "%s", block_.end->failure->message.c_str());
}

bool BlockRecords::next(Sequence& record) {
  if (ended_) return false;
  const bool given = gave_ || !block_.first;
  ReadContext context{*block_.alphabet, nullptr, in_, fastq_, gff3_, block_.readerName,
                      given ? RecordsRead::some : RecordsRead::none, !given};
  if (!block_.reader->read(context, record)) {
    if (!fastq_.error.empty()) {
      readerFault_ = true;
      fail(2, "%s\n", fastq_.error.c_str());
    }
    return false;
  }
  // The end of a block that does not end the operand is a record border.
  if (block_.reader->trailingEmpty == TrailingEmpty::dropped && record.length == 0 && in_.eof()) return false;
  if (block_.end) {
    if (in_.eof()) {
      applyEnd();
      ended_ = true;
    } else if (block_.decoded && in_.lookahead(1).empty()) {
      applyEnd();
    }
  }
  gave_ = true;
  // The bytes of a long record (a chromosome, a block of its own) are given
  // back once read, before it is cut.
  if (in_.eof() && block_.bytes.empty() && !released_) {
    std::string bytes = in_.releaseBuffer();
    released_ = true;
    if (bytes.capacity() <= kKeptBlockRoom) block_.bytes = std::move(bytes);
  }
  refuseOverlongRecord(record.name, record.codes.size());
  ++given_;
  if (block_.reader->followUp == FollowUp::number) record.name = std::to_string(block_.numbered + given_);
  return true;
}

void BlockRecords::finish() {
  if (!block_.end) return;
  applyEnd();
  const OperandEnd& end = *block_.end;
  const bool gave = gave_ || !block_.first;
  OperandLook look{end.name, end.firstLine, gave ? RecordsRead::some : RecordsRead::none};
  std::optional<std::string> text =
      end.fromContent ? foundFormatWarning(block_.readerName, look) : formatGuessWarning(block_.readerName, look);
  if (text) warn("readInput", "%s", text->c_str());
}
