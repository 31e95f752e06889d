#include "driver/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/decompress.h"
#include "core/diag.h"

namespace {

// Opens a file for reading; directories cannot be read as input. -1 with
// errno set when it cannot be opened.
int openReadable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  int why = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (why != 0) {
    ::close(fd);
    errno = why;
    return -1;
  }
  return fd;
}

// The first bytes, as many as it takes to tell whether they begin a
// compressed stream: one more look only while they may still grow into a
// magic number, so a terminal or a slow pipe is not waited on for more.
std::string_view headOf(CharReader& in) {
  std::string_view head;
  for (std::size_t want : {std::size_t{1}, std::size_t{2}, std::size_t{4}, kMagicBytes}) {
    head = in.lookahead(want);
    if (head.size() < want || !mayGrowIntoMagic(head)) break;
  }
  return head;
}

std::atomic<std::uint32_t> decodingThreads{1};

}  // namespace

void setDecodingThreads(std::uint32_t threads) { decodingThreads = threads; }

struct Source::State {
  std::string name;
  bool standardInput = false;
  int fd = -1;  // open from the constructor to finish()
  bool started = false;
  std::optional<bool> answer;
  std::string failure;  // why finish() said false
  std::string startFailure;  // a shard's start that could not be reached

  std::optional<CharReader> raw;  // the operand's own bytes (not standard input)
  CharReader* bytes = nullptr;    // raw, or the reader of standard input
  std::optional<DecodingPipe> decoding;
  CharReader* plain = nullptr;
};

Source::Source(const std::string& operand) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (operand.empty() || operand == "-") {
    s.name.push_back('-');  // (assigning "-" trips a false -Wrestrict in GCC 12)
    s.standardInput = true;
    return;
  }
  s.name = operand;
  s.fd = openReadable(operand);
  if (s.fd < 0) fail(2, "Cannot open %s: %s\n", operand.c_str(), std::strerror(errno));
}

Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;

Source::~Source() {
  if (state_) finish();
}

const std::string& Source::name() const { return state_->name; }

CharReader& Source::start() {
  State& s = *state_;
  s.started = true;
  if (s.standardInput) {
    s.bytes = &CharReader::standardInput();
    // Standard input given a second time is at its end already; looking
    // ahead would wait on a terminal for more.
    if (s.bytes->eof()) return *(s.plain = s.bytes);
  } else {
    s.raw.emplace(s.fd);
    s.bytes = &*s.raw;
  }
  // The first bytes decide; a name only where they name nothing, so a
  // compressed file without its suffix is read as well, and a file with the
  // suffix that is not what it claims is an error.
  Compression kind = compressionByMagic(headOf(*s.bytes));
  if (kind == Compression::none && !s.standardInput) kind = compressionByName(s.name);
  if (kind == Compression::none) return *(s.plain = s.bytes);
  s.decoding.emplace(kind, *s.bytes, decodingThreads.load());
  return *(s.plain = &s.decoding->reader());
}

bool Source::finish() {
  State& s = *state_;
  if (s.answer) return *s.answer;
  bool ok = s.startFailure.empty();
  s.failure = s.startFailure;
  if (s.decoding && !s.decoding->finish() && ok) {
    ok = false;
    s.failure = s.decoding->failure();
  }
  if (ok && s.bytes != nullptr && s.bytes->error() != 0) {
    ok = false;
    s.failure = std::strerror(s.bytes->error());
  }
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.answer = ok;
  return ok;
}

const std::string& Source::failure() const { return state_->failure; }

bool Source::decoded() const { return state_->decoding.has_value(); }

bool Source::isFile(const struct stat& file) const {
  const State& s = *state_;
  int fd = s.standardInput ? STDIN_FILENO : s.fd;
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.st_dev &&
         st.st_ino == file.st_ino;
}

std::optional<std::uint64_t> Source::size() const {
  const State& s = *state_;
  int fd = s.standardInput ? STDIN_FILENO : s.fd;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> Source::bytesRead() const {
  const State& s = *state_;
  if (s.answer) return std::nullopt;
  if (s.decoding) return s.decoding->bytesTaken();
  if (s.bytes != nullptr) return s.bytes->bytesTaken();
  return 0;
}

std::optional<int> Source::plainFile() const {
  const State& s = *state_;
  if (s.standardInput || s.fd < 0 || s.started || !size()) return std::nullopt;
  if (compressionByName(s.name) != Compression::none) return std::nullopt;
  char head[kMagicBytes];
  ssize_t n = ::pread(s.fd, head, sizeof head, 0);
  if (n < 0) return std::nullopt;
  if (compressionByMagic(std::string_view(head, static_cast<std::size_t>(n))) != Compression::none)
    return std::nullopt;
  return s.fd;
}

CharReader& Source::startRange(std::uint64_t begin, std::uint64_t end) {
  State& s = *state_;
  s.started = true;
  s.raw.emplace(s.fd);
  s.bytes = &*s.raw;
  if (::lseek(s.fd, static_cast<off_t>(begin), SEEK_SET) < 0) {
    s.startFailure = std::strerror(errno);
    end = begin;
  }
  s.raw->limitTo(end - begin);
  return *(s.plain = s.bytes);
}
