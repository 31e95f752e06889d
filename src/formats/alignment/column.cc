#include "formats/alignment/column.h"

void writeColumns(const Sequence&, CharWriter&, bool, bool) {}
void writeColumns(const SequenceSet&, CharWriter&, bool, bool) {}
