// Position tables: one line per position, with indicator or pair columns.
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

/// Columns after the symbol of each position, before its assignment
/// character.
/// each: a 0/1 column per code, per basic code of a bit-set alphabet ("sparse").
enum class IndicatorColumns { none, each };
/// each: two columns per complementary pair of codes ("skews").
enum class PairColumns { none, each };
struct ColumnLayout {
  IndicatorColumns indicators = IndicatorColumns::none;
  PairColumns pairs = PairColumns::none;
};

void writeColumns(const Sequence& record, CharWriter& out, ColumnLayout layout);
void writeColumns(const SequenceSet& set, CharWriter& out, ColumnLayout layout);
