// Option -j: splicing out the stretches between a piece's feature segments.
#pragma once

#include "core/sequence.h"

/// For a record whose feature list holds exactly one feature: keeps
/// everything up to the end of the first segment, then each later segment in
/// the listed order, then everything after the last segment, so that the
/// segments lie end to end. Overlapping segments repeat their shared
/// positions. Records with any other number of features, or whose feature
/// has a segment that is reversed or reaches past the record, or whose feature
/// has mixed strands, are left alone. A piece that feature extraction cut
/// part by part (segments out of order) has its segments end to end already:
/// nothing moves, and the blocks of its origin stay as they are.
void joinSegments(Sequence& piece);
void joinSegments(SequenceSet& set);
