#include "formats/annotated/genbank_writer.h"

void writeGenbank(const Sequence&, CharWriter&) {}
void writeGenbank(const SequenceSet&, CharWriter&) {}
void writeEmbl(const SequenceSet&, CharWriter&) {}
