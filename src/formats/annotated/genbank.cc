#include "formats/annotated/genbank.h"

void readGenbank(SequenceSet&, const Alphabet&, const FeatureKeyTable*, CharReader&) {}
void readGenbank(Sequence&, const Alphabet&, const FeatureKeyTable*, CharReader&) {}
