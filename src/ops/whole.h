// Option -w: every record, as it is, as a piece.
#pragma once

#include "core/sequence.h"

/// A piece that is the whole record: name, comment, codes (shared until one
/// side changes), assignment with its kind, and features, unchanged; its
/// origin is the record from its first position to its last.
Sequence wholePiece(const Sequence& record);
/// The same, taking over what the record holds.
Sequence wholePiece(Sequence&& record);
/// Makes the record its own whole piece, in place: only its origin is set,
/// so a record read into again keeps the room of everything it holds.
void makeWholePiece(Sequence& record);
/// Appends the whole piece of every input record, in order.
void takeWholeRecords(SequenceSet& result, const SequenceSet& input);
