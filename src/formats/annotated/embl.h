// EMBL flat files: name from AC, letters after SQ; feature tables are not read.
#pragma once

#include "core/char_reader.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"

/// Reads records until the end of the input; each gets an empty feature list when there is a key table.
/// Text after the last record that holds no AC line adds no record. Letters the alphabet does not know
/// are stored as code 0 with a warning.
void readEmbl(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
/// Reads one record; its name stays unset when the input ends before an AC line.
void readEmbl(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
