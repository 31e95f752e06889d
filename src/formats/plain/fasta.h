// FASTA format: ">name comment" header lines and wrapped sequence text.
#pragma once

#include <cstdint>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

/// Reads one record: text up to the first '>' is skipped, the header gives the
/// name (its first word; blanks and TABs after the '>' are skipped) and the
/// comment (both always present), and the sequence runs to the
/// next '>' (left for the next record) or the end. Without any '>' the record
/// has an empty name, an empty comment and no positions.
void readFasta(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends records until the end of the input; every record read stays.
void readFasta(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

/// Writes the header line cut to `width` characters, then the symbols in
/// lines of `width`.
void writeFasta(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeFasta(const SequenceSet& set, CharWriter& out, std::uint16_t width);
