// PIR format: ">name", sequence text ended by "*", then free comment text.
#pragma once

#include <cstdint>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

void readPir(Sequence& record, const Alphabet& alphabet, CharReader& in);
void readPir(SequenceSet& set, const Alphabet& alphabet, CharReader& in);
void writePir(const Sequence& record, CharWriter& out, std::uint16_t width);
void writePir(const SequenceSet& set, CharWriter& out, std::uint16_t width);
