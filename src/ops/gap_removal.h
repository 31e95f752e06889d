// Option -D: removing gap positions while features keep their symbols.
#pragma once

#include <cstdint>

#include "core/sequence.h"

/// Deletes every position holding `gapCode` from the codes and the assignment
/// and moves the features so that they cover the same symbols. A segment
/// lying wholly in removed positions is dropped, and a feature left without
/// segments is deleted. A segment that starts in a removed run starts at the
/// first position after it; one that ends in a run ends just before it.
void removeGaps(Sequence& record, std::uint8_t gapCode);
void removeGaps(SequenceSet& set, std::uint8_t gapCode);
