// seqcut --index: the .fai (and, for BGZF files, .gzi) index of each operand,
// as samtools faidx and bgzip -r write them.
#pragma once

#include "driver/options.h"

/// Writes FILE.fai for every operand (FASTA or FASTQ, plain or BGZF) and
/// FILE.gzi for the BGZF ones, each through a temporary file renamed into
/// place, so a failed run leaves no index that looks complete. Returns the
/// exit status: 0, 1 for a command line that asks for more than indexes (or
/// for standard input), 2 for a file that cannot be read, indexed or written
/// (after an "Error: ..." line naming it and the reason; the operands before
/// it keep their indexes).
int writeIndexes(const Options& options);
