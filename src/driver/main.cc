// seqcut: cuts pieces out of sequence files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/char_writer.h"
#include "core/diag.h"
#include "core/retry_alloc.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/pipeline.h"
#include "driver/progress.h"

namespace {

// A run on a genome or a million reads touches hundreds of megabytes of
// heap. Backed by small pages, every first touch is a page fault, and on
// virtual machines each costs microseconds; backed by transparent huge pages
// the same heap costs a fraction of that. glibc reads its huge-page setting
// only at start-up, so the program starts itself once more with it set,
// unless it already is (or the user chose otherwise).
void restartWithHugePages(char** argv) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr) return;
  std::string value = "glibc.malloc.hugetlb=1";
  if (tunables != nullptr && *tunables != '\0') value = std::string(tunables) + ":" + value;
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Without /proc the run goes on as it is.
  if (tunables != nullptr) {
    ::setenv("GLIBC_TUNABLES", tunables, 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace

int main(int argc, char** argv) {
  restartWithHugePages(argv);
  installRetryingAllocation();

  std::optional<Options> options = parseOptions(argc, argv);
  if (!options) return 1;
  if (options->help) {
    std::fputs(usageText(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (options->version) {
    std::fputs("seqcut " SEQCUT_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }

  // The sets are large on a genome and are left to the operating system:
  // the process ends right after the output is flushed, without freeing them.
  static CharWriter* out = nullptr;
  static const bool toFile = options->outputFile && *options->outputFile != "-";
  // A failure half-way keeps what was already cut on standard output, as
  // zcat does; an output file is removed instead.
  onFailure([](int) {
    eraseActiveProgress();
    if (toFile) {
      discardOutputFile();
    } else {
      out->flush();
    }
  });
  OutputFile* file = nullptr;
  if (toFile) {
    file = new OutputFile(*options->outputFile, options->compressLevel);
    out = &file->writer();
  } else {
    out = new CharWriter(STDOUT_FILENO);
  }
  // Only the tests ask for the whole-set way, to compare its output with the
  // streaming one.
  const char* mode = std::getenv("SEQCUT_WHOLE_SET");
  int status = runPipeline(*options, *out,
                           mode != nullptr && *mode == '1' ? RunMode::wholeSet : RunMode::streaming);
  // A finished run gives the file its name (status 3 reports stored
  // translations that differ: the output is complete all the same).
  if (file != nullptr) {
    if (status == 0 || status == 3) {
      if (!file->commit()) status = 2;
    } else {
      file->discard();
    }
  }
  std::_Exit(status);
}
