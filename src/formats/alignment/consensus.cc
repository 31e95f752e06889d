#include "formats/alignment/consensus.h"

void writeConsensus(const Sequence&, CharWriter&, std::uint16_t) {}
void writeConsensus(const SequenceSet&, CharWriter&, std::uint16_t) {}
