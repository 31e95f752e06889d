// Keeping or removing features by a pattern on their key names.
#pragma once

#include "core/regex.h"
#include "core/sequence.h"

/// Which features stay: those that match, or those that do not.
enum class Keep { matching, others };

/// Keeps in every feature list the features whose key name matches the
/// pattern (Keep::matching) or does not (Keep::others); the others are
/// removed. Lists that lose every feature stay attached, empty. A pattern that
/// did not compile changes nothing.
void selectFeatures(SequenceSet& set, const Regex& pattern, Keep keep);

/// What a feature must match to stay: its key name, and its qualifier text as
/// well when `qualifiers` is given (a feature without qualifier text matches
/// no such pattern).
struct FeatureFilter {
  const Regex* key = nullptr;
  const Regex* qualifiers = nullptr;
  Keep keep = Keep::matching;
};
void selectFeatures(SequenceSet& set, const FeatureFilter& filter);

/// True when selectFeatures(set, filter) keeps the feature (a pattern that
/// did not compile keeps every one).
bool featureKept(const Feature& feature, const FeatureFilter& filter);
