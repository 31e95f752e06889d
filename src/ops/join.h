// Option -j: splicing out the stretches between a piece's feature segments.
#pragma once

#include "core/sequence.h"

void joinSegments(Sequence& piece);
void joinSegments(SequenceSet& set);
