#include "formats/annotated/feature_select.h"

#include <algorithm>

#include "formats/annotated/features.h"

void selectFeatures(SequenceSet& set, const Regex& pattern, bool keep) {
  if (!pattern.ok()) return;  // a pattern that did not compile matches nothing and changes nothing
  for (Sequence& record : set.sequences) {
    if (!record.features) continue;
    std::vector<Feature>& items = record.features->items;
    std::erase_if(items, [&](const Feature& feature) {
      const char* name = keyName(feature);
      const bool matched = name != nullptr && pattern.matches(name);
      return matched != keep;
    });
    if (items.empty()) items = std::vector<Feature>();
  }
}
