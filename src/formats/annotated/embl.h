// EMBL flat files: name from AC, letters after SQ; feature tables are not read.
#pragma once

#include "core/char_reader.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"

void readEmbl(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
void readEmbl(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
