// Feature operations: location texts, key names and feature-table entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/char_writer.h"
#include "core/features_model.h"

/// What a location said besides its segments.
struct LocationNotes {
  /// The other entries that segments named ("Z12.1" of "Z12.1:4..6"), in
  /// order, each once; those segments are left out of the feature.
  std::vector<std::string> otherEntries;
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
/// Numbers wrap modulo 2^32.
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

/// True when the feature has segments and its first starts after its last
/// ends; never for a feature of mixed strands.
bool hasInvalidRange(const Feature& feature);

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
