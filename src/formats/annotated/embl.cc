#include "formats/annotated/embl.h"

void readEmbl(SequenceSet&, const Alphabet&, const FeatureKeyTable*, CharReader&) {}
void readEmbl(Sequence&, const Alphabet&, const FeatureKeyTable*, CharReader&) {}
