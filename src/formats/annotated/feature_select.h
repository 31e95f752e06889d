// Keeping or removing features by a pattern on their key names.
#pragma once

#include "core/regex.h"
#include "core/sequence.h"

/// Keeps in every feature list the features whose key name matches (keep
/// true) or does not match (keep false) the pattern; the others are removed.
/// Lists that lose every feature stay attached, empty. A pattern that did not
/// compile changes nothing.
void selectFeatures(SequenceSet& set, const Regex& pattern, bool keep);
