// Raw format (a line per sequence) and free format (blank-line-separated blocks).
#pragma once

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

void readRaw(Sequence& record, const Alphabet& alphabet, CharReader& in);
void readRaw(SequenceSet& set, const Alphabet& alphabet, CharReader& in);
void readFree(Sequence& record, const Alphabet& alphabet, CharReader& in);
void readFree(SequenceSet& set, const Alphabet& alphabet, CharReader& in);
void writeRaw(const Sequence& record, CharWriter& out);
void writeRaw(const SequenceSet& set, CharWriter& out);
