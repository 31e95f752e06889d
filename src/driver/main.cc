// seqcut: cuts pieces out of sequence files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/char_writer.h"
#include "core/diag.h"
#include "core/retry_alloc.h"
#include "driver/index_build.h"
#include "driver/options.h"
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

  if (options->index) return writeIndexes(*options);

  // The sets are large on a genome and are left to the operating system:
  // the process ends right after the output is flushed, without freeing them.
  static auto* out = new CharWriter(STDOUT_FILENO);
  // A failure half-way keeps what was already cut, as zcat does.
  onFailure([](int) {
    eraseActiveProgress();
    out->flush();
  });
  // Only the tests ask for the whole-set way, to compare its output with the
  // streaming one.
  const char* mode = std::getenv("SEQCUT_WHOLE_SET");
  int status = runPipeline(*options, *out,
                           mode != nullptr && *mode == '1' ? RunMode::wholeSet : RunMode::streaming);
  std::_Exit(status);
}
