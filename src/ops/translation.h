// Option -t: the stored /translation values of coding features.
#pragma once

#include "core/sequence.h"

void extractTranslation(Sequence& piece, const Alphabet& alphabet, const Feature& feature);
void extractTranslations(SequenceSet& result, const Alphabet& alphabet, const SequenceSet& input);
