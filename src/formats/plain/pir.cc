#include "formats/plain/pir.h"

void readPir(Sequence&, const Alphabet&, CharReader&) {}
void readPir(SequenceSet&, const Alphabet&, CharReader&) {}
void writePir(const Sequence&, CharWriter&, std::uint16_t) {}
void writePir(const SequenceSet&, CharWriter&, std::uint16_t) {}
