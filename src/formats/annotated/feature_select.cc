#include "formats/annotated/feature_select.h"

void selectFeatures(SequenceSet&, const Regex&, bool) {}
