#include "formats/alignment/phylip.h"

void writePhylip(const SequenceSet&, CharWriter&, bool, std::uint16_t, std::uint16_t) {}
