// PIR format: ">name", sequence text ended by "*", then free comment text.
#pragma once

#include <cstdint>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"
#include "formats/plain/fasta.h"

/// Reads one record: the name is the whole header line after '>', the
/// sequence runs to the first '*', and after the one character that follows
/// the '*' the comment runs to the next '>' (left for the next record).
/// Text before the first '>' is skipped; without a '>' there is no record.
LeadIn readPir(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends records until the end of the input; every record read stays.
void readPir(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

/// Writes the header line, the symbols in lines of `width` ended by '*', the
/// assignment the same way when there is one, then the comment.
void writePir(const Sequence& record, CharWriter& out, std::uint32_t width);
void writePir(const SequenceSet& set, CharWriter& out, std::uint32_t width);
