#include "formats/annotated/feature_select.h"

#include <algorithm>

#include "formats/annotated/features.h"

void selectFeatures(SequenceSet& set, const Regex& pattern, Keep keep) {
  selectFeatures(set, FeatureFilter{&pattern, nullptr, keep});
}

bool featureKept(const Feature& feature, const FeatureFilter& filter) {
  if (filter.key == nullptr || !filter.key->ok()) return true;
  if (filter.qualifiers != nullptr && !filter.qualifiers->ok()) return true;
  const char* name = keyName(feature);
  bool matched = name != nullptr && filter.key->matches(name);
  if (matched && filter.qualifiers != nullptr)
    matched = feature.qualifiers && filter.qualifiers->matches(feature.qualifiers->c_str());
  return matched == (filter.keep == Keep::matching);
}

void selectFeatures(SequenceSet& set, const FeatureFilter& filter) {
  // A pattern that did not compile matches nothing and changes nothing.
  if (filter.key == nullptr || !filter.key->ok()) return;
  if (filter.qualifiers != nullptr && !filter.qualifiers->ok()) return;
  const Regex& pattern = *filter.key;
  const bool keepMatching = filter.keep == Keep::matching;
  for (Sequence& record : set.sequences) {
    if (!record.features) continue;
    std::vector<Feature>& items = record.features->items;
    std::erase_if(items, [&](const Feature& feature) {
      const char* name = keyName(feature);
      bool matched = name != nullptr && pattern.matches(name);
      if (matched && filter.qualifiers != nullptr)
        matched = feature.qualifiers && filter.qualifiers->matches(feature.qualifiers->c_str());
      return matched != keepMatching;
    });
    if (items.empty()) items = std::vector<Feature>();
  }
}
