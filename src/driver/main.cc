// seqcut: cuts pieces out of sequence files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/char_writer.h"
#include "core/diag.h"
#include "core/retry_alloc.h"
#include "driver/index_build.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/pipeline.h"
#include "driver/progress.h"
#include "driver/source.h"

int main(int argc, char** argv) {
  // Huge pages come from the large buffers themselves (record codes are
  // mapped with madvise, see ByteVector); the heap keeps glibc's settings.
  installRetryingAllocation();

  // Nothing asked and nothing piped in: a person at a terminal wants to
  // know how to use the program, not a run waiting for typed records.
  if (argc <= 1 && ::isatty(STDIN_FILENO) == 1) {
    std::fputs(usageText(), stderr);
    return 1;
  }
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
  if (!options->threadsGiven) options->threads = defaultThreadCount();
  setDecodingThreads(options->threads);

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
    file = new OutputFile(*options->outputFile, options->compressLevel, options->threads);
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
