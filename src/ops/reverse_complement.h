// Options -C and -B: reverse complement of codes, assignment, features and name.
#pragma once

#include "core/sequence.h"

/// Reverse-complements the record in place and appends "_C" to its name.
/// Without a complement table it warns and leaves the record unchanged.
void reverseComplement(Sequence& record);
void reverseComplement(SequenceSet& set);
