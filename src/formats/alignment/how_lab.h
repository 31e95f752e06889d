// How format (counted symbols and assignment) and lab layout.
#pragma once

#include <cstdint>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"
#include "formats/plain/fasta.h"

/// Skips what stands before the first header line of an input: white space
/// and every line whose first other character is not a digit (a header line
/// begins with the record's length). The header is left unread.
LeadIn skipHowLeadIn(CharReader& in);
void readHow(Sequence& record, const Alphabet& alphabet, CharReader& in);
void readHow(SequenceSet& set, const Alphabet& alphabet, CharReader& in);
void writeHow(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeHow(const SequenceSet& set, CharWriter& out, std::uint16_t width);
void writeLab(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeLab(const SequenceSet& set, CharWriter& out, std::uint16_t width);
