// BED: where each piece lies in the record it was cut from.
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

/// One line per piece: source record name, 0-based start, end (exclusive),
/// piece name, score 0 and strand ("+", or "-" for pieces read from the
/// reverse strand). A piece whose origin has blocks (joined feature segments)
/// is written as BED12: thickStart and thickEnd equal start and end, itemRgb
/// 0, then the block count, sizes and starts relative to start.
/// A piece across the origin of a circular record starts at its first
/// position and ends past the record's length (end = start + piece length).
/// A piece whose blocks do not ascend (a feature whose segments are listed out
/// of order, read part by part) cannot be one BED12 line: it is written as one
/// BED6 line per block, named alike, in the order the piece reads them (the
/// listed order, reversed for a reverse-strand piece), each with its own
/// strand (a trans-spliced feature's segments differ).
/// A record without origin stands for itself: its own name, 0, its length.
void writeBed(const Sequence& piece, CharWriter& out);
