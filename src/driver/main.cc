// seqcut: cuts pieces out of sequence files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/char_writer.h"
#include "core/retry_alloc.h"
#include "driver/options.h"
#include "driver/pipeline.h"

int main(int argc, char** argv) {
  installRetryingAllocation();

  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usageText(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("seqcut " SEQCUT_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }

  std::optional<Options> options = parseOptions(argc, argv);
  if (!options) return 1;

  // The sets are large on a genome and are left to the operating system:
  // the process ends right after the output is flushed, without freeing them.
  auto* out = new CharWriter(STDOUT_FILENO);
  int status = runPipeline(*options, *out);
  std::_Exit(status);
}
