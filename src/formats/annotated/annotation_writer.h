// Annotation lines: key, first and last position, strand and label per feature.
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

/// One line: key, first start and last end counted from 1, strand sign, and
/// the /gene= value of a first qualifier of that name or else the key. A
/// feature without segments gets no line.
void writeAnnotation(const Feature& feature, CharWriter& out);
/// The lines of every feature of every sequence, in order.
void writeAnnotation(const SequenceSet& set, CharWriter& out);
