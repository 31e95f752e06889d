#include "ops/gap_removal.h"

void removeGaps(Sequence&, std::uint8_t) {}
void removeGaps(SequenceSet&, std::uint8_t) {}
