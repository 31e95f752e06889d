// Option -f: one piece per feature, with strand-aware flanks.
#pragma once

#include <cstdint>
#include <string>

#include "core/sequence.h"


/// The feature's range counted from 1 as read along its strand: the 5' end of
/// the segment read first to the 3' end of the one read last. For a forward
/// feature the start of its first segment to the end of its last, for a
/// complement-strand one (complement(join(...)), read from its last segment)
/// the end of its last segment to the start of its first; for a feature of
/// mixed strands the 5' end of its first segment and the 3' end of its last.
/// (0, 0) without segments.
void featureRange(const Feature& feature, std::uint64_t& from, std::uint64_t& to);

/// Fills `piece` with the stretch of `source` that the feature spans, widened
/// by `before` positions before the feature and `after` positions after it
/// along the feature's strand, cut at the source's ends. The piece carries a
/// copy of the feature re-based to it (segments clipped to the piece) and the
/// feature's qualifier text as its comment; a complement-strand piece is then
/// reverse-complemented. The span holds every segment in its listed order
/// only when the segments are ascending (isAscending). A single segment that
/// ends before it starts, or a join that steps back once from the source's
/// last position to its first, runs across the origin of a circular source:
/// its piece is the end of the source followed by its start. Segments in any
/// other order give the segments themselves, one after another in the listed
/// order, with the flanks before the first and after the last (as if joined;
/// the origin's blocks say where each lies). A feature of mixed strands gives its
/// segments in the listed order, each read along its own strand, with the
/// flanks along the strands of the first and the last segment, and nothing of
/// the stretches between them (as if joined); its name gives the 5' end of the
/// first segment and the 3' end of the last, without "_C".
/// How a piece of one stretch of its source holds its codes: sharing the
/// source's (no copy; the source's storage counts its users, which only one
/// thread may do), or in storage of its own (pieces cut from one source on
/// several threads at once).
enum class Sharing { slice, copy };

void extractFeature(Sequence& piece, const Sequence& source, const Feature& feature,
                    std::uint32_t before, std::uint32_t after, Sharing sharing = Sharing::slice);

/// One feature's piece as extractFeatures cuts it, with its warning when it
/// reaches past the end of `source`.
void extractFeatureWarned(Sequence& piece, const Sequence& source, const Feature& feature,
                          std::uint32_t before, std::uint32_t after, Sharing sharing);

/// Appends one piece per feature of every input sequence, in order; a feature
/// that reaches past the end of its sequence is warned about (once: each
/// feature is cut once).
void extractFeatures(SequenceSet& result, const SequenceSet& input, std::uint32_t before,
                     std::uint32_t after);
