#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/compress_writer.h"
#include "core/diag.h"

struct OutputFile::State {
  std::string name;
  std::string temporary;  // ".NAME.XXXXXX" in NAME's folder
  int fd = -1;
  std::unique_ptr<CompressWriter> stage;  // none: written as it is
  std::unique_ptr<CharWriter> out;
  std::atomic<bool> removed{false};
  bool committed = false;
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
  s.temporary = temporaryNameFor(name);
  s.fd = ::mkostemp(s.temporary.data(), O_CLOEXEC);
  if (s.fd < 0) fail(2, "Cannot write %s: %s\n", name.c_str(), std::strerror(errno));
  current = &s;
  // mkstemp makes the file readable by its owner only; the file written
  // gets the permissions any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(s.fd, 0666 & ~mask);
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
  if (error == 0 && ::rename(s.temporary.c_str(), s.name.c_str()) != 0) error = errno;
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
  if (s.removed.exchange(true)) return;
  ::unlink(s.temporary.c_str());
}

void discardOutputFile() {
  OutputFile::State* s = current.load();
  if (s != nullptr && !s->committed && !s->removed.exchange(true)) ::unlink(s->temporary.c_str());
}
