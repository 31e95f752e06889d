// GenBank output (and the "embl" output name, which writes nothing).
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

/// One record: fixed header lines around the name, comment, features and letters.
void writeGenbank(const Sequence& record, CharWriter& out);
void writeGenbank(const SequenceSet& set, CharWriter& out);
/// Accepted as an output name; writes nothing.
void writeEmbl(const SequenceSet& set, CharWriter& out);
