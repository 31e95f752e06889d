// Option -D: removing gap positions while features keep their symbols.
#pragma once

#include <cstdint>

#include "core/sequence.h"

void removeGaps(Sequence& record, std::uint8_t gapCode);
void removeGaps(SequenceSet& set, std::uint8_t gapCode);
