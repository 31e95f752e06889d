#include "ops/whole.h"

void makeWholePiece(Sequence& record) {
  PieceOrigin& origin = record.origin.emplace();
  if (record.name) origin.source = *record.name;
  origin.end = record.length;
}

Sequence wholePiece(Sequence&& record) {
  Sequence piece = std::move(record);
  makeWholePiece(piece);
  return piece;
}

Sequence wholePiece(const Sequence& record) { return wholePiece(Sequence(record)); }

void takeWholeRecords(SequenceSet& result, const SequenceSet& input) {
  for (const Sequence& record : input.sequences) result.sequences.push_back(wholePiece(record));
}
