#include "formats/plain/raw_free.h"

void readRaw(Sequence&, const Alphabet&, CharReader&) {}
void readRaw(SequenceSet&, const Alphabet&, CharReader&) {}
void readFree(Sequence&, const Alphabet&, CharReader&) {}
void readFree(SequenceSet&, const Alphabet&, CharReader&) {}
void writeRaw(const Sequence&, CharWriter&) {}
void writeRaw(const SequenceSet&, CharWriter&) {}
