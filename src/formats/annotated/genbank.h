// GenBank flat files: name from ACCESSION (else LOCUS), features, letters after ORIGIN.
#pragma once

#include "core/char_reader.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"

/// Reads records until the end of the input. Without a key table the records get no feature list.
/// Text after the last record that holds no LOCUS, ACCESSION, FEATURES or ORIGIN line adds no record.
void readGenbank(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);
/// Reads one record, which ends at its "//" line, after its letters, before
/// the next record's LOCUS line (when "//" is missing) or at the end of the
/// input: a record without FEATURES has no features, one without ORIGIN no
/// letters. The name is the text of the ACCESSION line, else the first word of
/// the LOCUS line, else empty (with a warning). The name stays unset when no
/// LOCUS, ACCESSION, FEATURES or ORIGIN line came before the input ended.
void readGenbank(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in);

/// Reads the feature table that follows the next FEATURES line into the list,
/// stopping before the first line that does not begin with a space. The
/// search for FEATURES stops, reading nothing, at an ORIGIN, LOCUS or "//" line.
void readFeatureTable(FeatureList& list, const FeatureKeyTable& keys, CharReader& in);
