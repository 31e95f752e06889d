// How format (counted symbols and assignment) and lab layout.
#pragma once

#include <cstdint>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

void readHow(Sequence& record, const Alphabet& alphabet, CharReader& in);
void readHow(SequenceSet& set, const Alphabet& alphabet, CharReader& in);
void writeHow(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeHow(const SequenceSet& set, CharWriter& out, std::uint16_t width);
void writeLab(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeLab(const SequenceSet& set, CharWriter& out, std::uint16_t width);
