// Option -t: the stored /translation values of coding features.
#pragma once

#include "core/sequence.h"

/// Fills `piece` with the letters of the feature's /translation="..." value
/// (tabs and line breaks skipped), coded in `alphabet`, named after the key
/// and the feature's range, with the whole qualifier text as comment. A letter
/// that the alphabet lacks in any case takes code 0, with a warning.
void extractTranslation(Sequence& piece, const Alphabet& alphabet, const Feature& feature);

/// Appends one translation piece per feature of every input sequence.
void extractTranslations(SequenceSet& result, const Alphabet& alphabet, const SequenceSet& input);
