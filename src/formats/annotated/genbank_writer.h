// GenBank output (and the "embl" output name, which writes nothing).
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

void writeGenbank(const Sequence& record, CharWriter& out);
void writeGenbank(const SequenceSet& set, CharWriter& out);
void writeEmbl(const SequenceSet& set, CharWriter& out);
