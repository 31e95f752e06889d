// FASTA format: ">name comment" header lines and wrapped sequence text.
#pragma once

#include <cstdint>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

void readFasta(Sequence& record, const Alphabet& alphabet, CharReader& in);
void readFasta(SequenceSet& set, const Alphabet& alphabet, CharReader& in);
void writeFasta(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeFasta(const SequenceSet& set, CharWriter& out, std::uint16_t width);
