#include "formats/annotated/paint.h"

void paintFeature(Sequence&, const Feature&) {}
void paintFeatures(Sequence&) {}
