// Feature operations: location texts, key names and feature-table entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/char_writer.h"
#include "core/features_model.h"

/// What a location said besides its segments.
struct LocationNotes {
  /// The other entries that segments named ("Z12.1" of "Z12.1:4..6"), in
  /// order, each once; those segments are left out of the feature.
  std::vector<std::string> otherEntries;
  /// A position was greater than 4294967295, the length of the longest
  /// record: the location cannot be held, and the reader skips the feature.
  bool positionTooLarge = false;
  /// The first segment, as listed, starts after the last one ends (0-based
  /// start of the first, end of the last); never for mixed strands.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> invalidRange;
};

/// Turns the characters of a GenBank location into a strand and segments.
/// Digits build numbers; '.' (as in "..") and '^' (a site between two bases,
/// read as the two positions around it) move to the end of the current
/// segment; ',' starts a new one; '<' before a start and '>' before an end mark
/// the segment partial. A word with a lower-case 'c' (as in "complement") puts
/// the feature on the complement strand. A word followed by ':' names another
/// entry: that segment is left out. Digits inside words are never positions.
/// Every other character is ignored. The text may arrive in pieces (a
/// location continued over several lines): feed them all, then call finish().
/// A number past 4294967295 sets `positionTooLarge` instead of wrapping.
///
/// Segments keep the order the location lists them in. A complement feature
/// is stored as complement(join(segments)): a join whose every part sits in
/// its own complement(), join(complement(b),complement(a)), reads b's reverse
/// complement first, so it is stored as complement(join(a,b)).
///
/// When complement() wraps some segments and not others (a trans-spliced
/// join such as join(complement(69611..69724),139856..140087)), each segment
/// keeps its own strand, the feature gets strand 0 and `mixedStrands`;
/// otherwise every segment carries the feature's strand.
struct LocationScanner {
  void feed(char c) { text_.push_back(c); }
  void feed(std::string_view text) { text_.append(text); }
  /// Settles the last segment and stores strand and segments in the feature.
  /// A location without a start in its last segment (no digits, or a trailing
  /// comma) loses that segment, so a text without digits gives none at all.
  /// Leaves the scanner ready for the next location.
  LocationNotes finish(Feature& feature);
  /// The text fed since the last finish(), as it came.
  std::string_view text() const { return text_; }

 private:
  std::string text_;
};

/// Scans a whole location text into the feature's strand and segments.
LocationNotes scanLocation(std::string_view text, Feature& feature);

/// True when the segments, in their stored order, lie one after another along
/// the record: none runs backwards, and each starts and ends no earlier than
/// the one before (overlaps allowed). Then the stretch from the first start
/// to the last end holds every segment in its order.
bool isAscending(const Feature& feature);

/// The name of the feature's key, or nullptr when it has no table or the key
/// lies outside it.
/// A feature that keeps the text of its key (`keyText`) is named by that.
const char* keyName(const Feature& feature);

/// A location text as a writer writes it back: what `text` holds without
/// its blanks, TABs, carriage returns and line ends.
std::string compactLocation(std::string_view text);

/// Writes the feature's entry of a GenBank feature table: key in columns 6-21,
/// the location from column 22 wrapped before column 80, then the qualifier
/// lines indented by 21 spaces (writeQualifierLines). Partial
/// segments are written with their '<' and '>'; a feature of mixed strands as
/// join() of its segments, each complement one inside its own complement().
/// A feature without segments gets no location text. A feature that keeps
/// its location text as read is written with that text instead, broken after
/// a comma where a line would pass column 80.
void writeFeatureEntry(const Feature& feature, CharWriter& out);
