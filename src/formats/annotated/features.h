// Feature operations: location texts, key names and feature-table entries.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/char_writer.h"
#include "core/features_model.h"

/// Turns the characters of a GenBank location into a strand and segments.
/// Digits build numbers, a lower-case 'c' (as in "complement") sets the
/// complement strand, '.' moves to the end of the current segment and ','
/// starts a new one; every other character is ignored. The text may arrive in
/// pieces (a location continued over several lines): feed them all, then call
/// finish(). Numbers wrap modulo 2^32.
struct LocationScanner {
  void feed(char c);
  void feed(std::string_view text) {
    for (char c : text) feed(c);
  }
  /// Settles the last segment and stores strand and segments in the feature.
  /// A location without a start in its last segment (no digits, or a trailing
  /// comma) loses that segment, so a text without digits gives none at all.
  void finish(Feature& feature);

 private:
  void close(Segment& segment);
  std::uint16_t strand_ = 0;
  std::vector<Segment> segments_{Segment{}};
  bool atEnd_ = false;  // digits go to the end half of the last segment
};

/// Scans a whole location text into the feature's strand and segments.
void scanLocation(std::string_view text, Feature& feature);

/// True when the feature has segments and its first starts after its last ends.
bool hasInvalidRange(const Feature& feature);

/// The name of the feature's key, or nullptr when it has no table or the key
/// lies outside it.
const char* keyName(const Feature& feature);

/// Writes the feature's entry of a GenBank feature table: key in columns 6-21,
/// the location from column 22 wrapped before column 80, then the qualifier
/// lines indented by 21 spaces and broken after 59 characters. A feature
/// without segments gets no location text.
void writeFeatureEntry(const Feature& feature, CharWriter& out);
