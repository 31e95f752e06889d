// Option -f: one piece per feature, with strand-aware flanks.
#pragma once

#include <cstdint>

#include "core/sequence.h"

void extractFeature(Sequence& piece, const Sequence& source, const Feature& feature,
                    std::uint32_t before, std::uint32_t after);
void extractFeatures(SequenceSet& result, const SequenceSet& input, std::uint32_t before,
                     std::uint32_t after);
