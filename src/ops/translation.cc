#include "ops/translation.h"

void extractTranslation(Sequence&, const Alphabet&, const Feature&) {}
void extractTranslations(SequenceSet&, const Alphabet&, const SequenceSet&) {}
