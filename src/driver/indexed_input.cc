#include "driver/indexed_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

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

std::optional<IndexText> slurpShared(const std::string& path, struct stat* st, unsigned threads) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  IndexText text;
  text.size = static_cast<std::size_t>(st->st_size);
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
  ::close(fd);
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
  std::optional<IndexText> faiText = slurpShared(path + ".fai", &faiStat, threads);
  if (!faiText) return nullptr;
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
  const std::string_view text = faiText->view();
  const FaiKind faiKind = kindOfIndex(text);
  std::optional<FaiIndex> index;
  if (names == nullptr) {
    index = parseFai(text, faiKind, &input->byName_);
    if (index && index->entries.empty()) index.reset();
    if (index) {
      input->before_.reserve(index->entries.size());
      for (std::size_t i = 0; i < index->entries.size(); ++i)
        input->before_.push_back(i == 0 ? 0 : recordEndOf(index->entries[i - 1], faiKind));
    }
  } else if (!text.empty()) {
    // The lines of the names and the line before each: each must read as
    // an index line, and the names on them must not repeat.
    index.emplace();
    index->kind = faiKind;
    auto lineAt = [&](std::size_t start) {
      const std::size_t end = text.find('\n', start);
      return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    };
    std::vector<FaiLine> lines = scanFai(text, *names, threads);
    index->entries.resize(lines.size());
    input->before_.resize(lines.size());
    // The lines are read by the threads that found them, a part each.
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, lines.size() >> 14));
    std::vector<char> read(parts, 0);
    auto readPart = [&](std::size_t k) {
      const std::uint64_t size = input->size_;
      for (std::size_t i = lines.size() / parts * k, to = k + 1 == parts ? lines.size() : lines.size() / parts * (k + 1);
           i < to; ++i) {
        const FaiLine& line = lines[i];
        std::optional<FaiEntry> entry = parseFaiLine(lineAt(line.start), faiKind);
        if (!entry) return;
        index->entries[i] = std::move(*entry);
        input->before_[i] = 0;
        if (line.previous == FaiLine::kNoLine) continue;
        std::optional<FaiEntry> previous = parseFaiLine(lineAt(line.previous), faiKind);
        if (!previous || !fitsFile(*previous, faiKind, size)) return;
        input->before_[i] = recordEndOf(*previous, faiKind);
      }
      read[k] = 1;
    };
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(readPart, k);
    readPart(0);
    for (std::thread& t : workers) t.join();
    if (std::find(read.begin(), read.end(), 0) != read.end()) index.reset();
    if (index) {
      std::optional<FaiNames> table = FaiNames::of(*index);
      if (table) input->byName_ = std::move(*table);
      else index.reset();
    }
  }
  bool fits = index.has_value();
  for (std::size_t i = 0; fits && i < index->entries.size(); ++i) fits = fitsFile(index->entries[i], faiKind, input->size_);
  if (!fits) {
    input->warnMismatch();
    return nullptr;
  }
  input->index_ = std::move(*index);
  return input;
}

std::optional<std::size_t> IndexedInput::find(std::string_view name) const {
  return byName_.find(index_, name);
}

std::uint64_t IndexedInput::sequenceEnd(const FaiEntry& e) const { return laidOutEnd(e, e.offset); }

std::uint64_t IndexedInput::recordEnd(std::size_t entry) const { return recordEndOf(index_.entries[entry], index_.kind); }

bool IndexedInput::read(std::uint64_t offset, std::size_t n, std::string& out) {
  if (bgzf_) return bgzf_->read(offset, n, out);
  auto inSpan = [&] { return offset >= spanStart_ && n <= spanBytes_.size() && offset - spanStart_ <= spanBytes_.size() - n; };
  if (!inSpan()) {
    // The next span of the plan that holds the bytes is read whole (a span
    // that ends before them is passed by).
    while (nextSpan_ < spans_.size() && spans_[nextSpan_].second <= offset) ++nextSpan_;
    if (nextSpan_ < spans_.size() && spans_[nextSpan_].first <= offset && offset + n <= spans_[nextSpan_].second) {
      const ByteRange span = spans_[nextSpan_++];
      spanBytes_.resize(span.second - span.first);
      std::size_t got = 0;
      while (got < spanBytes_.size()) {
        ssize_t r = ::pread(fd_, spanBytes_.data() + got, spanBytes_.size() - got, static_cast<off_t>(span.first + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      spanBytes_.resize(got);
      spanStart_ = span.first;
    }
  }
  if (inSpan()) {
    out.assign(spanBytes_.data() + (offset - spanStart_), n);
    return true;
  }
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

bool IndexedInput::matches(std::size_t entry) {
  const FaiEntry& e = index_.entries[entry];
  const std::uint64_t before = std::min(before_[entry], size_);
  // The header line: the last line before the first letter, looked for in
  // at most 64 KiB before it.
  constexpr std::uint64_t kLook = 1 << 16;
  const std::uint64_t from = e.offset > before + kLook ? e.offset - kLook : before;
  std::string bytes;
  bool ok = e.offset >= before && e.offset <= size_ && read(from, e.offset - from, bytes) && !bytes.empty() &&
            bytes.back() == '\n';
  if (ok) {
    std::size_t start = bytes.find_last_of('\n', bytes.size() >= 2 ? bytes.size() - 2 : 0);
    start = bytes.size() >= 2 && start != std::string::npos ? start + 1 : 0;
    if (start == 0 && from != before) ok = false;  // a header longer than looked at
    const char mark = index_.kind == FaiKind::fastq ? '@' : '>';
    ok = ok && bytes[start] == mark;
    // The name as the FASTA and FASTQ readers take it: after blanks, up to
    // the first blank, TAB, CR or LF.
    std::size_t i = start + 1;
    while (ok && i < bytes.size() && isBlank(bytes[i])) ++i;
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
    std::string got;
    if (!read(start, std::min(letters + lineEnd, size_ - std::min(start, size_)), got) || got.size() < letters)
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
    return read(at - 1, 1, end) && end[0] == '\n';
  };
  if (ok && index_.kind == FaiKind::fastq) {
    std::string plus;
    ok = sequenceEnd(e) < e.qualOffset && read(sequenceEnd(e), 1, plus) && plus[0] == '+' && endsLine(recordEnd(entry));
  }
  if (!ok) warnMismatch();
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

void IndexedInput::readAhead(const std::vector<ByteRange>& ranges) {
  if (!bgzf_) {
    // Ranges less than 8 KiB apart are read together: one read of the
    // reads' records of the benchmark instead of one each, for a few KiB
    // more copied from the page cache (with 32 KiB the regions took no
    // less time).
    constexpr std::uint64_t kGap = 8 << 10, kSpan = 4 << 20;
    spans_.clear();
    nextSpan_ = 0;
    for (const ByteRange& r : ranges) {
      if (r.first >= r.second) continue;
      if (!spans_.empty()) {
        ByteRange& back = spans_.back();
        const std::uint64_t end = std::max(back.second, r.second);
        if (r.first >= back.first && r.first <= back.second + kGap && end - back.first <= kSpan) {
          back.second = end;
          continue;
        }
      }
      spans_.push_back(r);
    }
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

bool IndexedInput::recordBytes(std::size_t entry, std::string& out) {
  const ByteRange r = recordRange(entry);
  return r.first <= r.second && read(r.first, r.second - r.first, out);
}

bool IndexedInput::headerBytes(std::size_t entry, std::string& out) {
  const ByteRange r = headerRange(entry);
  return r.first <= r.second && read(r.first, r.second - r.first, out);
}

bool IndexedInput::letters(std::size_t entry, std::uint64_t from, std::uint64_t to, std::string& out) {
  out.clear();
  if (from >= to) return true;
  const FaiEntry& e = index_.entries[entry];
  if (to > e.length) return false;
  const std::uint64_t B = e.lineBases, W = e.lineWidth;
  const auto [first, last] = letterRange(entry, from, to);
  std::string bytes;
  if (!read(first, last - first, bytes)) return false;
  // One pass over all the bytes counts those that are not letters: they
  // must be the line ends between the lines of the stretch, each where the
  // index puts it, and nothing else.
  const std::uint64_t lineEnd = W - B;
  const std::uint64_t breaks = (to - 1) / B - from / B;
  if (nonLetters(bytes.data(), bytes.size(), index_.kind) != breaks * lineEnd) return false;
  out.reserve(to - from);
  std::uint64_t p = from;
  std::size_t i = 0;
  while (p < to) {
    const std::uint64_t lineRest = std::min(B - p % B, to - p);
    out.append(bytes.data() + i, lineRest);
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
