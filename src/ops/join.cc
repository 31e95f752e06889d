#include "ops/join.h"

void joinSegments(Sequence&) {}
void joinSegments(SequenceSet&) {}
