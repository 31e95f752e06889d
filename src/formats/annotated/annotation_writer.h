// Annotation lines: key, first and last position, strand and label per feature.
#pragma once

#include "core/char_writer.h"
#include "core/sequence.h"

void writeAnnotation(const Feature& feature, CharWriter& out);
void writeAnnotation(const SequenceSet& set, CharWriter& out);
