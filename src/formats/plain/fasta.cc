#include "formats/plain/fasta.h"

void readFasta(Sequence&, const Alphabet&, CharReader&) {}
void readFasta(SequenceSet&, const Alphabet&, CharReader&) {}
void writeFasta(const Sequence&, CharWriter&, std::uint16_t) {}
void writeFasta(const SequenceSet&, CharWriter&, std::uint16_t) {}
