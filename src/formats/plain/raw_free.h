// Raw format (a line per sequence) and free format (blank-line-separated blocks).
// Both readers leave names unset; the input dispatch numbers the records.
#pragma once

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

/// Reads one line: every byte but CR is a position; the LF is consumed.
void readRaw(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends one record per line; a last record without positions (the one
/// after a final line end) is removed.
void readRaw(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

/// Reads one block of lines up to a blank line or the end. Only characters of
/// the alphabet (in either case) are positions; the blank lines after the
/// block are consumed.
void readFree(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends records until the end of the input; every record read stays.
void readFree(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

/// Writes the symbols on one line.
void writeRaw(const Sequence& record, CharWriter& out);
void writeRaw(const SequenceSet& set, CharWriter& out);
