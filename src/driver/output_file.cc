#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/compress_writer.h"
#include "core/diag.h"

struct OutputFile::State {
  std::string name;
  std::string renameTo;   // NAME, or the file a link NAME points to
  std::string temporary;  // ".NAME.XXXXXX" in renameTo's folder
  int fd = -1;
  std::unique_ptr<CompressWriter> stage;  // none: written as it is
  std::unique_ptr<CharWriter> out;
  std::atomic<bool> removed{false};
  bool committed = false;
  bool direct = false;  // written straight into NAME (see OutputFile())
};

namespace {

// The file discardOutputFile() removes.
std::atomic<OutputFile::State*> current{nullptr};

// "dir/.base.XXXXXX" for "dir/base".
std::string temporaryNameFor(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  return folder + "." + base + ".XXXXXX";
}

}  // namespace

OutputFile::OutputFile(const std::string& name, std::optional<std::uint32_t> level, std::uint32_t threads)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.name = name;
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    fail(2, "Cannot write %s: %s\n", name.c_str(), std::strerror(EISDIR));
  // A name that is there and is no regular file of its own must keep what it
  // is: a file renamed over a device (/dev/null), a FIFO or a symbolic link
  // would take its place. A link to a regular file has the new file renamed
  // over its target (the link stays, and an input behind it is read whole
  // before it is replaced); a link to where standard output already goes
  // (/dev/stdout on a redirection) is written as standard output; anything
  // else (a device, a FIFO, a link to one or to nothing) straight through.
  std::string target = name;
  struct stat here;
  if (::lstat(name.c_str(), &here) == 0 && !S_ISREG(here.st_mode)) {
    struct stat through, standardOutput;
    if (::stat(name.c_str(), &through) == 0 && S_ISREG(through.st_mode)) {
      if (::fstat(STDOUT_FILENO, &standardOutput) == 0 && standardOutput.st_dev == through.st_dev &&
          standardOutput.st_ino == through.st_ino) {
        s.direct = true;
        s.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      } else if (char* resolved = ::realpath(name.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
      }
    } else {
      s.direct = true;
      s.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (s.direct && s.fd < 0) fail(2, "Cannot write %s: %s\n", name.c_str(), std::strerror(errno));
  }
  if (!s.direct) {
    s.renameTo = target;
    s.temporary = temporaryNameFor(target);
    s.fd = ::mkostemp(s.temporary.data(), O_CLOEXEC);
    if (s.fd < 0) fail(2, "Cannot write %s: %s\n", name.c_str(), std::strerror(errno));
    current = &s;
    // mkstemp makes the file readable by its owner only; the file written
    // gets the permissions any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(s.fd, 0666 & ~mask);
  }
  const OutputCompression kind = compressionForName(name);
  if (kind == OutputCompression::none) {
    s.out = std::make_unique<CharWriter>(s.fd);
  } else {
    const int chosen = level ? static_cast<int>(*level) : levelRange(kind).fallback;
    s.stage = std::make_unique<CompressWriter>(kind, chosen, s.fd, threads);
    s.out = std::make_unique<CharWriter>(*s.stage);
  }
}

OutputFile::~OutputFile() {
  if (!state_->committed) discard();
  if (current == state_.get()) current = nullptr;
}

CharWriter& OutputFile::writer() { return *state_->out; }

bool OutputFile::commit() {
  State& s = *state_;
  int error = s.out->flush() ? 0 : s.out->error();
  if (s.stage) {
    const int ended = s.stage->finish();
    if (error == 0) error = ended;
  }
  if (::close(s.fd) != 0 && error == 0) error = errno;
  s.fd = -1;
  if (error == 0 && !s.direct && ::rename(s.temporary.c_str(), s.renameTo.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    reportError("Cannot write %s: %s\n", s.name.c_str(), std::strerror(error));
    return false;
  }
  s.committed = true;
  current = nullptr;
  return true;
}

void OutputFile::discard() {
  State& s = *state_;
  // What went through a device or a link has gone; there is nothing to take back.
  if (s.direct || s.removed.exchange(true)) return;
  ::unlink(s.temporary.c_str());
}

void discardOutputFile() {
  OutputFile::State* s = current.load();
  if (s != nullptr && !s->committed && !s->removed.exchange(true)) ::unlink(s->temporary.c_str());
}
