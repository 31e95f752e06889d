// Tab format: one record per line, name TAB sequence TAB assignment TAB comment.
#pragma once

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

/// Reads one line into the record (what it held is dropped).
void readTab(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends one record per line until the end of the input; a last record
/// without positions (the one after a final line end) is removed.
void readTab(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

void writeTab(const Sequence& record, CharWriter& out);
void writeTab(const SequenceSet& set, CharWriter& out);
