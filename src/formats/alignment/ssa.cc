#include "formats/alignment/ssa.h"

void readSsa(Sequence&, const Alphabet&, CharReader&, int) {}
void readSsa(SequenceSet&, const Alphabet&, CharReader&, int) {}
void writeSsa(const Sequence&, CharWriter&, bool, std::uint16_t, std::uint16_t) {}
void writeSsa(const SequenceSet&, CharWriter&, bool, std::uint16_t, std::uint16_t) {}
