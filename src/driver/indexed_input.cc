#include "driver/indexed_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/alphabet.h"
#include "core/decompress.h"
#include "core/diag.h"
#include "core/gzi.h"
#include "core/text.h"

namespace {

// The whole of a small file (an index), or none when it cannot be read.
std::optional<std::string> slurp(const std::string& path, struct stat* st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  bool ok = ::fstat(fd, st) == 0 && S_ISREG(st->st_mode);
  // Read straight into the text, sized as the file (more if it grows).
  std::size_t got = 0;
  if (ok) text.resize(static_cast<std::size_t>(st->st_size) + 1);
  while (ok) {
    if (got == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// How many of the n bytes at p are not letters as both samtools and the
// reader count them: printable, not blank, and in FASTA no '>' (which starts
// a record wherever the reader meets it). A NUL byte of FASTQ counts twice.
std::uint64_t nonLetters(const char* p, std::uint64_t n, FaiKind kind) {
  const unsigned char mark = kind == FaiKind::fasta ? '>' : 0;
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  auto notLetter = [mark](unsigned char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c - 0x21u) >= 0x5eu) + (c == mark);
  };
  std::uint64_t count = 0, k = 0;
  // 32 bytes at a time: a loop of fixed length, which the compiler turns
  // into vector instructions at -O2 (one of unknown length it leaves as it is).
  for (; k + 32 <= n; k += 32) {
    unsigned char run = 0;
    for (std::uint64_t j = 0; j < 32; ++j) run = static_cast<unsigned char>(run + notLetter(u[k + j]));
    count += run;
  }
  for (; k < n; ++k) count += notLetter(u[k]);
  return count;
}

bool olderThan(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec < b.st_mtim.tv_sec ||
         (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec < b.st_mtim.tv_nsec);
}

}  // namespace

IndexedInput::~IndexedInput() {
  bgzf_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void IndexedInput::warnMismatch() {
  if (warned_) return;
  warned_ = true;
  warn("seqcut", "index %s.fai does not match %s; reading it through\n", path_.c_str(), path_.c_str());
}

namespace {

// The whole of a large index, read by up to `threads` threads into memory
// left uninitialised (each thread's pages are first touched by its read).
struct IndexText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

std::optional<IndexText> slurpShared(int fd, std::uint64_t size, unsigned threads) {
  IndexText text;
  text.size = static_cast<std::size_t>(size);
  text.bytes.reset(new char[text.size + 1]);
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, text.size >> 22));
  std::vector<char> whole(parts, 0);
  auto readPart = [&](std::size_t k) {
    const std::size_t from = text.size / parts * k, to = k + 1 == parts ? text.size : text.size / parts * (k + 1);
    std::size_t got = from;
    while (got < to) {
      ssize_t n = ::pread(fd, text.bytes.get() + got, to - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    whole[k] = got == to;
  };
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(readPart, k);
  readPart(0);
  for (std::thread& t : workers) t.join();
  // An index cut short while it was read is not read.
  if (std::find(whole.begin(), whole.end(), 0) != whole.end()) return std::nullopt;
  return text;
}

// Where a stretch of `length` letters laid out as e says, starting at
// `start`, ends: past the line end of its last line.
std::uint64_t laidOutEnd(const FaiEntry& e, std::uint64_t start) {
  if (e.length == 0) return start;
  const std::uint64_t full = e.length / e.lineBases, rest = e.length % e.lineBases;
  return start + full * e.lineWidth + (rest > 0 ? rest + (e.lineWidth - e.lineBases) : 0);
}

std::uint64_t recordEndOf(const FaiEntry& e, FaiKind kind) {
  return kind == FaiKind::fastq ? laidOutEnd(e, e.qualOffset) : laidOutEnd(e, e.offset);
}

// Whether an entry has a layout a plain line structure gives (a line end of
// one or two bytes) and lies inside a file of `size` bytes.
bool fitsFile(const FaiEntry& e, FaiKind kind, std::uint64_t size) {
  const std::uint32_t lineEnd = e.lineWidth - e.lineBases;
  if (e.lineWidth < e.lineBases || lineEnd < 1 || lineEnd > 2 || (e.lineBases == 0 && e.length > 0)) return false;
  // A bound without division first (every line end counted, one more
  // line than full ones): a million reads are checked at a glance.
  const std::uint64_t start = kind == FaiKind::fastq ? e.qualOffset : e.offset;
  const bool small = e.length < (std::uint64_t{1} << 40) && start < (std::uint64_t{1} << 60);
  if (small && start + e.length * (1 + lineEnd) + lineEnd <= size + 2) return true;
  return recordEndOf(e, kind) <= size + 2;
}

// Six columns: FASTQ; five: FASTA (as the first line has them).
FaiKind kindOfIndex(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  return std::count(first.begin(), first.end(), '\t') == 5 ? FaiKind::fastq : FaiKind::fasta;
}

// A line of an index that names a wanted record, read: where it starts,
// which name it gives, its entry, and where the record before it ends (0 for
// the first line).
struct FoundLine {
  std::uint64_t start = 0;
  std::uint32_t name = 0;
  FaiEntry entry;
  std::uint64_t before = 0;
};

enum class Scan { found, mismatch, tooLong, unreadable };

// The line of text that starts at start, without its line end.
std::string_view lineAt(std::string_view text, std::size_t start) {
  const std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
}

// The lines of text found by a scan, read (their numbers as parseFaiLine()
// reads them, the line before each fit for a file of fileSize bytes), each
// at offset + its place in text.
Scan readFound(std::string_view text, const std::vector<FaiLine>& lines, FaiKind kind, std::uint64_t fileSize,
               std::uint64_t offset, std::vector<FoundLine>& out) {
  for (const FaiLine& line : lines) {
    std::optional<FaiEntry> entry = parseFaiLine(lineAt(text, line.start), kind);
    if (!entry) return Scan::mismatch;
    FoundLine found{offset + line.start, line.name, std::move(*entry), 0};
    if (line.previous != FaiLine::kNoLine) {
      std::optional<FaiEntry> before = parseFaiLine(lineAt(text, line.previous), kind);
      if (!before || !fitsFile(*before, kind, fileSize)) return Scan::mismatch;
      found.before = recordEndOf(*before, kind);
    }
    out.push_back(std::move(found));
  }
  return Scan::found;
}

// Runs part(k) for k in [0, parts) on as many threads; the first answer
// that is not Scan::found, if any.
template <typename Part>
Scan onThreads(std::size_t parts, Part part) {
  std::vector<Scan> answers(parts, Scan::found);
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < parts; ++k) workers.emplace_back([&, k] { answers[k] = part(k); });
  answers[0] = part(0);
  for (std::thread& t : workers) t.join();
  for (Scan answer : answers)
    if (answer != Scan::found) return answer;
  return Scan::found;
}

// The lines a scan found, in the order of the index: a list for each part
// of it that a thread scanned (moved into the index from there, not into
// one list first).
using FoundLines = std::vector<std::vector<FoundLine>>;

// The wanted lines of an index held in memory (see scanFai()), read.
Scan scanText(std::string_view text, std::span<const std::string_view> names, FaiKind kind, std::uint64_t fileSize,
              unsigned threads, FoundLines& out) {
  out.assign(1, {});
  return readFound(text, scanFai(text, names, threads), kind, fileSize, 0, out[0]);
}

// The wanted lines of a large index read from fd in pieces of 1 MiB, each
// thread a part of the file with a piece's room of its own (instead of the
// whole text in memory: pages that stay in the cache, no faults on tens of
// megabytes). A piece is read with 16 KiB on either side, where the line
// before its first and the line across its end lie; a longer line is
// Scan::tooLong.
Scan scanFile(int fd, std::uint64_t size, const FaiNameTable& table, std::size_t names, FaiKind kind,
              std::uint64_t fileSize, unsigned threads, FoundLines& found) {
  constexpr std::uint64_t kPiece = 1 << 20, kMargin = 16 << 10;
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, size >> 22));
  found.assign(parts, {});
  return onThreads(parts, [&](std::size_t k) {
    // Room for the names of the list, as many as one part may hold: memory
    // touched only as lines are found, never copied as the list grows.
    found[k].reserve(names);
    const std::uint64_t partFrom = size / parts * k, partTo = k + 1 == parts ? size : size / parts * (k + 1);
    std::unique_ptr<char[]> room(new char[kPiece + 2 * kMargin]);
    std::vector<FaiLine> lines;
    for (std::uint64_t p = partFrom; p < partTo; p += kPiece) {
      const std::uint64_t q = std::min(p + kPiece, partTo);
      const std::uint64_t lo = p >= kMargin ? p - kMargin : 0, hi = std::min(q + kMargin, size);
      std::uint64_t got = 0;
      while (got < hi - lo) {
        ssize_t n = ::pread(fd, room.get() + got, hi - lo - got, static_cast<off_t>(lo + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Scan::unreadable;
        got += static_cast<std::uint64_t>(n);
      }
      const std::string_view text(room.get(), hi - lo);
      // The first line that starts in the piece: at its start, or after
      // the first line end from the byte before it.
      std::size_t from = 0;
      if (p > 0) {
        const std::size_t newline = text.find('\n', p - 1 - lo);
        if (newline == std::string_view::npos) continue;  // no line starts here
        from = newline + 1;
      }
      if (lo + from >= q) continue;
      // The line across the piece's end ends in the room (or with the file).
      if (hi < size && text.find('\n', q - 1 - lo) == std::string_view::npos) return Scan::tooLong;
      std::size_t previous = FaiLine::kNoLine;
      if (lo + from > 0) {
        const std::size_t newline = from >= 2 ? text.rfind('\n', from - 2) : std::string_view::npos;
        if (newline == std::string_view::npos && lo > 0) return Scan::tooLong;
        previous = newline == std::string_view::npos ? 0 : newline + 1;
      }
      lines.clear();
      scanFaiLines(text, from, q - lo, previous, table, lines);
      const Scan piece = readFound(text, lines, kind, fileSize, lo, found[k]);
      if (piece != Scan::found) return piece;
    }
    return Scan::found;
  });
}

}  // namespace

std::unique_ptr<IndexedInput> IndexedInput::open(const std::string& path) { return openIndexed(path, nullptr, 1); }

std::unique_ptr<IndexedInput> IndexedInput::open(const std::string& path, std::span<const std::string_view> names,
                                                 unsigned threads) {
  return openIndexed(path, &names, threads);
}

std::unique_ptr<IndexedInput> IndexedInput::openIndexed(const std::string& path,
                                                        std::span<const std::string_view>* names, unsigned threads) {
  if (path.empty() || path == "-") return nullptr;
  struct stat faiStat {};
  const int faiFd = ::open((path + ".fai").c_str(), O_RDONLY | O_CLOEXEC);
  if (faiFd < 0) return nullptr;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } faiCloser{faiFd};
  if (::fstat(faiFd, &faiStat) != 0 || !S_ISREG(faiStat.st_mode)) return nullptr;
  const std::uint64_t faiSize = static_cast<std::uint64_t>(faiStat.st_size);
  // A large index searched for names is read in pieces (see scanFile());
  // any other is read whole.
  constexpr std::uint64_t kInPieces = 4 << 20;
  std::optional<IndexText> faiText;
  if (names == nullptr || faiSize < kInPieces) {
    faiText = slurpShared(faiFd, faiSize, threads);
    if (!faiText) return nullptr;
  }
  std::unique_ptr<IndexedInput> input(new IndexedInput());
  input->path_ = path;
  input->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat fileStat {};
  if (input->fd_ < 0 || ::fstat(input->fd_, &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) return nullptr;

  const Compression kind = compressionAtStart(input->fd_);
  if (kind != Compression::none && kind != Compression::gzip) return nullptr;
  if (kind == Compression::none && compressionByName(path) != Compression::none) return nullptr;
  input->size_ = static_cast<std::uint64_t>(fileStat.st_size);
  if (olderThan(faiStat, fileStat)) {
    input->warnMismatch();
    return nullptr;
  }
  if (kind == Compression::gzip) {
    struct stat gziStat {};
    std::optional<std::string> gzi = slurp(path + ".gzi", &gziStat);
    // A gzip file without its .gzi (or not BGZF) is streamed as any other.
    if (!gzi) return nullptr;
    if (!olderThan(gziStat, fileStat)) input->bgzf_ = BgzfReader::open(input->fd_, *gzi);
    if (!input->bgzf_) {
      input->warnMismatch();
      return nullptr;
    }
    input->size_ = input->bgzf_->size();
  }
  // Six columns on the first line: FASTQ; five: FASTA.
  std::string head;
  if (!faiText) {
    head.resize(std::min<std::uint64_t>(faiSize, 1 << 16));
    if (::pread(faiFd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return nullptr;
  }
  const FaiKind faiKind = kindOfIndex(faiText ? faiText->view() : std::string_view(head));
  std::optional<FaiIndex> index;
  if (names == nullptr) {
    index = parseFai(faiText->view(), faiKind, &input->byName_);
    if (index && index->entries.empty()) index.reset();
  } else if (faiSize > 0) {
    // The lines of the names, read, and the line before each: each must
    // read as an index line, and the names on them must not repeat.
    FoundLines found;
    Scan scan = Scan::tooLong;
    if (!faiText && head.find('\n') != std::string::npos)
      scan = scanFile(faiFd, faiSize, FaiNameTable(*names), names->size(), faiKind, input->size_, threads, found);
    if (scan == Scan::tooLong) {
      found.clear();
      if (!faiText) faiText = slurpShared(faiFd, faiSize, threads);
      if (!faiText) return nullptr;
      scan = scanText(faiText->view(), *names, faiKind, input->size_, threads, found);
    }
    if (scan == Scan::unreadable) return nullptr;
    if (scan == Scan::found) {
      index.emplace();
      index->kind = faiKind;
      std::size_t lines = 0;
      for (const std::vector<FoundLine>& part : found) lines += part.size();
      index->entries.reserve(lines);
      input->before_.reserve(lines);
      // A name found on two lines repeats. The table of names for find()
      // is made when it is first asked for.
      input->entryOfName_.assign(names->size(), kNoEntry);
      for (std::vector<FoundLine>& part : found) {
        for (FoundLine& line : part) {
          std::uint32_t& entry = input->entryOfName_[line.name];
          if (entry != kNoEntry || index->entries.size() >= kNoEntry) {
            index.reset();
            break;
          }
          entry = static_cast<std::uint32_t>(index->entries.size());
          index->entries.push_back(std::move(line.entry));
          input->before_.push_back(line.before);
        }
        if (!index) break;
      }
      input->namesMade_ = false;
    }
  }
  bool fits = index.has_value();
  for (std::size_t i = 0; fits && i < index->entries.size(); ++i) fits = fitsFile(index->entries[i], faiKind, input->size_);
  if (!fits) {
    input->warnMismatch();
    return nullptr;
  }
  if (names == nullptr) {
    // Each record's bytes begin where the one before it ends (the entries
    // fit: their layouts are sound).
    input->before_.reserve(index->entries.size());
    for (std::size_t i = 0; i < index->entries.size(); ++i)
      input->before_.push_back(i == 0 ? 0 : recordEndOf(index->entries[i - 1], faiKind));
  }
  input->index_ = std::move(*index);
  return input;
}

std::optional<std::size_t> IndexedInput::find(std::string_view name) const {
  if (!namesMade_) {
    // Names that do not repeat (see open()).
    byName_ = *FaiNames::of(index_);
    namesMade_ = true;
  }
  return byName_.find(index_, name);
}

std::optional<std::size_t> IndexedInput::entryOfName(std::size_t k) const {
  if (k >= entryOfName_.size() || entryOfName_[k] == kNoEntry) return std::nullopt;
  return entryOfName_[k];
}

std::uint64_t IndexedInput::sequenceEnd(const FaiEntry& e) const { return laidOutEnd(e, e.offset); }

std::uint64_t IndexedInput::recordEnd(std::size_t entry) const { return recordEndOf(index_.entries[entry], index_.kind); }

bool IndexedInput::inPlan(std::uint64_t offset, std::size_t n, Reads& reads) {
  auto inSpan = [&] { return offset >= reads.start && n <= reads.bytes.size() && offset - reads.start <= reads.bytes.size() - n; };
  if (!inSpan()) {
    // The next span of the plan that holds the bytes is read whole (a span
    // that ends before them is passed by).
    while (reads.next < reads.spans.size() && reads.spans[reads.next].second <= offset) ++reads.next;
    if (reads.next < reads.spans.size() && reads.spans[reads.next].first <= offset && offset + n <= reads.spans[reads.next].second) {
      const ByteRange span = reads.spans[reads.next++];
      reads.bytes.resize(span.second - span.first);
      std::size_t got = 0;
      while (got < reads.bytes.size()) {
        ssize_t r = ::pread(fd_, reads.bytes.data() + got, reads.bytes.size() - got, static_cast<off_t>(span.first + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      reads.bytes.resize(got);
      reads.start = span.first;
    }
  }
  return inSpan();
}

bool IndexedInput::readApart(std::uint64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return got == n;
}

bool IndexedInput::read(std::uint64_t offset, std::size_t n, std::string& out, Reads& reads) {
  if (bgzf_) return bgzf_->read(offset, n, out);
  if (inPlan(offset, n, reads)) {
    out.assign(reads.bytes.data() + (offset - reads.start), n);
    return true;
  }
  return readApart(offset, n, out);
}

const char* IndexedInput::view(std::uint64_t offset, std::size_t n, std::string& scratch, Reads& reads) {
  if (bgzf_) return bgzf_->read(offset, n, scratch) ? scratch.data() : nullptr;
  if (inPlan(offset, n, reads)) return reads.bytes.data() + (offset - reads.start);
  return readApart(offset, n, scratch) ? scratch.data() : nullptr;
}

bool IndexedInput::matches(std::size_t entry) {
  const bool ok = matchesWith(entry, reads_);
  if (!ok) warnMismatch();
  return ok;
}

bool IndexedInput::matchesWith(std::size_t entry, Reads& reads) {
  const FaiEntry& e = index_.entries[entry];
  const std::uint64_t before = std::min(before_[entry], size_);
  // The header line: the last line before the first letter, looked for in
  // at most 64 KiB before it.
  constexpr std::uint64_t kLook = 1 << 16;
  const std::uint64_t from = e.offset > before + kLook ? e.offset - kLook : before;
  // Room of the thread's own for the bytes looked at, kept from record to
  // record (the checks of a million reads would allocate millions of times).
  thread_local std::string bytes, got;
  bool ok = e.offset >= before && e.offset <= size_ && read(from, e.offset - from, bytes, reads) && !bytes.empty() &&
            bytes.back() == '\n';
  if (ok) {
    std::size_t start = bytes.find_last_of('\n', bytes.size() >= 2 ? bytes.size() - 2 : 0);
    start = bytes.size() >= 2 && start != std::string::npos ? start + 1 : 0;
    if (start == 0 && from != before) ok = false;  // a header longer than looked at
    const char mark = index_.kind == FaiKind::fastq ? '@' : '>';
    ok = ok && bytes[start] == mark;
    // The name as the FASTA and FASTQ readers take it: up to the first
    // blank, TAB, CR or LF, after blanks in FASTA ("> name"; the FASTQ
    // reader names "@ name" "", where samtools indexes it as "name").
    std::size_t i = start + 1;
    while (ok && index_.kind == FaiKind::fasta && i < bytes.size() && isBlank(bytes[i])) ++i;
    std::size_t end = i;
    while (ok && end < bytes.size() && !isWhite(bytes[end])) ++end;
    ok = ok && std::string_view(bytes).substr(i, end - i) == e.name;
  }
  // The first and the last line of the sequence hold letters only, each
  // followed by the line end the index gives (an LF, or CR LF) or, the last,
  // by the file's end: the index counts letters as samtools does, and a byte
  // it does not count as one (above 0x7E, say) would shift every position
  // after it. The last line's end is where the sequence ends.
  auto lineFits = [&](std::uint64_t lineNumber) {
    const std::uint64_t first = lineNumber * e.lineBases;
    const std::uint64_t letters = std::min<std::uint64_t>(e.lineBases, e.length - first);
    const std::uint64_t start = e.offset + lineNumber * e.lineWidth;
    const std::uint64_t lineEnd = e.lineWidth - e.lineBases;
    if (!read(start, std::min(letters + lineEnd, size_ - std::min(start, size_)), got, reads) || got.size() < letters)
      return false;
    if (nonLetters(got.data(), letters, index_.kind) != 0) return false;
    if (got.size() == letters) return start + letters == size_;  // the file ends without a line end
    return got.size() == letters + lineEnd && got.back() == '\n' && (lineEnd == 1 || got[letters] == '\r');
  };
  if (ok && e.length > 0) {
    const std::uint64_t last = (e.length - 1) / e.lineBases;
    ok = lineFits(0) && (last == 0 || lineFits(last));
  }
  // FASTQ: the qualities too end with a line end, or with the file.
  auto endsLine = [&](std::uint64_t at) {
    if (e.length == 0) return true;
    if (at > size_) return at - size_ <= e.lineWidth - e.lineBases;
    std::string end;
    return read(at - 1, 1, end, reads) && end[0] == '\n';
  };
  if (ok && index_.kind == FaiKind::fastq) {
    std::string plus;
    ok = sequenceEnd(e) < e.qualOffset && read(sequenceEnd(e), 1, plus, reads) && plus[0] == '+' && endsLine(recordEnd(entry));
  }
  return ok;
}

IndexedInput::ByteRange IndexedInput::recordRange(std::size_t entry) const {
  const std::uint64_t from = std::min(before_[entry], size_);
  return {from, std::min(recordEnd(entry), size_)};
}

IndexedInput::ByteRange IndexedInput::headerRange(std::size_t entry) const {
  const std::uint64_t from = std::min(before_[entry], size_);
  return {from, std::min(index_.entries[entry].offset, size_)};
}

IndexedInput::ByteRange IndexedInput::letterRange(std::size_t entry, std::uint64_t from, std::uint64_t to) const {
  const FaiEntry& e = index_.entries[entry];
  if (from >= to) return {e.offset, e.offset};
  auto at = [&](std::uint64_t p) { return e.offset + p / e.lineBases * e.lineWidth + p % e.lineBases; };
  return {at(from), at(to - 1) + 1};
}

std::vector<IndexedInput::ByteRange> IndexedInput::checkRanges(std::size_t entry) const {
  const FaiEntry& e = index_.entries[entry];
  const std::uint64_t before = headerRange(entry).first;
  const std::uint64_t lineEnd = e.lineWidth - e.lineBases;
  std::vector<ByteRange> ranges{{e.offset > before + (1 << 16) ? e.offset - (1 << 16) : before, e.offset}};
  if (e.length > 0) {
    const std::uint64_t last = (e.length - 1) / e.lineBases;
    ranges.push_back({e.offset, e.offset + std::min<std::uint64_t>(e.lineBases, e.length) + lineEnd});
    if (last > 0) ranges.push_back({e.offset + last * e.lineWidth, sequenceEnd(e)});
  }
  if (index_.kind == FaiKind::fastq) {
    ranges.push_back({sequenceEnd(e), sequenceEnd(e) + 1});
    if (recordEnd(entry) > 0) ranges.push_back({recordEnd(entry) - 1, recordEnd(entry)});
  }
  for (ByteRange& r : ranges) r = {std::min(r.first, size_), std::min(r.second, size_)};
  return ranges;
}

void IndexedInput::planReads(const std::vector<ByteRange>& ranges, Reads& reads) {
  // Ranges less than 8 KiB apart are read together: one read of the
  // reads' records of the benchmark instead of one each, for a few KiB
  // more copied from the page cache (with 32 KiB the regions took no
  // less time). A span of up to 512 KiB: the room a thread reads it into
  // is made once and stays in the cache (4 MiB rooms, four threads' worth
  // of new pages, took longer).
  constexpr std::uint64_t kGap = 8 << 10, kSpan = 1 << 19;
  reads.spans.clear();
  reads.next = 0;
  for (const ByteRange& r : ranges) {
    if (r.first >= r.second) continue;
    if (!reads.spans.empty()) {
      ByteRange& back = reads.spans.back();
      const std::uint64_t end = std::max(back.second, r.second);
      if (r.first >= back.first && r.first <= back.second + kGap && end - back.first <= kSpan) {
        back.second = end;
        continue;
      }
    }
    reads.spans.push_back(r);
  }
}

void IndexedInput::readAhead(const std::vector<ByteRange>& ranges) {
  if (!bgzf_) {
    planReads(ranges, reads_);
    return;
  }
  std::vector<std::size_t> blocks;
  for (const ByteRange& r : ranges) {
    if (r.first >= r.second || r.second > size_) continue;
    for (std::size_t b = bgzf_->blockOf(r.first), last = bgzf_->blockOf(r.second - 1); b <= last; ++b)
      if (blocks.empty() || blocks.back() != b) blocks.push_back(b);
  }
  bgzf_->readAhead(std::move(blocks));
}

bool IndexedInput::recordBytes(std::size_t entry, std::string& out) { return recordBytesWith(entry, out, reads_); }

bool IndexedInput::recordBytesWith(std::size_t entry, std::string& out, Reads& reads) {
  const ByteRange r = recordRange(entry);
  return r.first <= r.second && read(r.first, r.second - r.first, out, reads);
}

bool IndexedInput::headerBytes(std::size_t entry, std::string& out) {
  const ByteRange r = headerRange(entry);
  return r.first <= r.second && read(r.first, r.second - r.first, out);
}

template <class Take>
bool IndexedInput::eachLineOfLetters(std::size_t entry, std::uint64_t from, std::uint64_t to, Reads& reads,
                                     std::string& scratch, Take&& take) {
  if (from >= to) return true;
  const FaiEntry& e = index_.entries[entry];
  if (to > e.length) return false;
  const std::uint64_t B = e.lineBases, W = e.lineWidth;
  const auto [first, last] = letterRange(entry, from, to);
  const char* bytes = view(first, last - first, scratch, reads);
  if (bytes == nullptr) return false;
  // One pass over all the bytes counts those that are not letters: they
  // must be the line ends between the lines of the stretch, each where the
  // index puts it, and nothing else.
  const std::uint64_t lineEnd = W - B;
  const std::uint64_t breaks = (to - 1) / B - from / B;
  if (nonLetters(bytes, last - first, index_.kind) != breaks * lineEnd) return false;
  std::uint64_t p = from;
  std::size_t i = 0;
  while (p < to) {
    const std::uint64_t lineRest = std::min(B - p % B, to - p);
    take(bytes + i, static_cast<std::size_t>(lineRest));
    i += lineRest;
    p += lineRest;
    if (p < to) {
      // The line end between two lines of the stretch.
      if (lineEnd == 2 && bytes[i] != '\r') return false;
      if (bytes[i + lineEnd - 1] != '\n') return false;
      i += lineEnd;
    }
  }
  return true;
}

bool IndexedInput::letters(std::size_t entry, std::uint64_t from, std::uint64_t to, std::string& out) {
  out.clear();
  if (from < to && to <= index_.entries[entry].length) out.reserve(to - from);
  std::string scratch;
  return eachLineOfLetters(entry, from, to, reads_, scratch,
                           [&out](const char* p, std::size_t n) { out.append(p, n); });
}

bool IndexedInput::encodeLetters(std::size_t entry, std::uint64_t from, std::uint64_t to, const Alphabet& alphabet,
                                 std::uint8_t* codes, Reads& reads, std::string& scratch) {
  return eachLineOfLetters(entry, from, to, reads, scratch, [&](const char* p, std::size_t n) {
    encodeBytes(alphabet, p, n, codes);
    codes += n;
  });
}
