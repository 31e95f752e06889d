// The fixed order of a run: read, cut, transform, write.
#pragma once

#include "core/char_writer.h"
#include "driver/options.h"

/// Checks the patterns, reads every operand, runs the operations the options
/// ask for and writes the result set. Returns the exit status; an input that
/// cannot be opened or read ends the process with status 2 before anything
/// is written.
int runPipeline(const Options& options, CharWriter& out);
