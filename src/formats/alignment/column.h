// Position tables: one line per position, with indicator or pair columns.
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

void writeColumns(const Sequence& record, CharWriter& out, bool sparse, bool skews);
void writeColumns(const SequenceSet& set, CharWriter& out, bool sparse, bool skews);
