#include "ops/feature_extract.h"

void extractFeature(Sequence&, const Sequence&, const Feature&, std::uint32_t, std::uint32_t) {}
void extractFeatures(SequenceSet&, const SequenceSet&, std::uint32_t, std::uint32_t) {}
