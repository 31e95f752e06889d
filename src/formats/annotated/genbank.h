// GenBank flat files: name from ACCESSION, features, letters after ORIGIN.
#pragma once

#include "core/char_reader.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"

/// Reads records until the end of the input. Without a key table the records get no feature list.
void readGenbank(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
void readGenbank(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
