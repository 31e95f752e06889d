#include "ops/assignment_search.h"

#include "ops/pattern_search.h"

void extractAssignmentMatches(SequenceSet& result, const SequenceSet& input, const Regex& regex,
                              std::uint32_t before, std::uint32_t after) {
  for (const Sequence& source : input.sequences) {
    if (!source.assignment) continue;
    // std::string keeps a NUL after its last character, as the search needs.
    forEachFlankedMatch(source.assignment->c_str(), source.length, regex, before, after,
                        [&](std::uint32_t start, std::uint32_t end) {
                          result.sequences.push_back(cutPiece(source, start - before, end + after));
                        });
  }
}
