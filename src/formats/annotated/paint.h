// Drawing features into the assignment line with their keys' paint records.
#pragma once

#include "core/sequence.h"

void paintFeature(Sequence& record, const Feature& feature);
void paintFeatures(Sequence& record);
