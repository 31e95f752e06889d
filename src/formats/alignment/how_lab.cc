#include "formats/alignment/how_lab.h"

void readHow(Sequence&, const Alphabet&, CharReader&) {}
void readHow(SequenceSet&, const Alphabet&, CharReader&) {}
void writeHow(const Sequence&, CharWriter&, std::uint16_t) {}
void writeHow(const SequenceSet&, CharWriter&, std::uint16_t) {}
void writeLab(const Sequence&, CharWriter&, std::uint16_t) {}
void writeLab(const SequenceSet&, CharWriter&, std::uint16_t) {}
