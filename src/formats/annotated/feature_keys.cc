#include "formats/annotated/feature_keys.h"

// Placeholder until the annotated formats land: no vocabulary yet.
void setUpFeatureKeys(FeatureKeyTable& table, std::string_view) { table = FeatureKeyTable{}; }

std::uint32_t findFeatureKey(const FeatureKeyTable&, std::string_view, bool* found) {
  if (found) *found = false;
  return 0;
}
