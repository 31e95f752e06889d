// The fixed order of a run: read, cut, transform, write.
#pragma once

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "driver/options.h"

/// How records pass through the stages. A streaming run cuts and writes each
/// record's pieces before the next record is read; a whole-set run reads
/// every record first and runs each stage over all the records of one
/// operand at a time. Both write the same bytes: the whole-set way is kept so
/// tests can show that.
enum class RunMode { streaming, wholeSet };

/// Checks the patterns, reads every operand, runs the operations the options
/// ask for and writes the pieces. Returns the exit status; an input that
/// cannot be opened ends the process with status 2 before anything is
/// written, one that fails later ends it with status 2 after what was written.
int runPipeline(const Options& options, CharWriter& out, RunMode mode = RunMode::streaming);

/// The same run over one input that is already open (fuzzing, tests); the
/// operands of `options` are ignored.
int runPipeline(const Options& options, CharReader& in, CharWriter& out,
                RunMode mode = RunMode::streaming);
