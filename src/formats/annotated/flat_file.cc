/*
 * Moves a reader over the lines of a flat file and settles the key, the location text and the fate
 * of a feature read from its table. The line helpers consume what they pass, while trimmed and
 * firstWord work on text already in memory. A feature gets its key before its location is checked,
 * since the warnings there name it through keyName.
 */
#include "formats/annotated/flat_file.h"

#include "core/diag.h"
#include "core/text.h"
#include "formats/annotated/features.h"

namespace {

constexpr ByteSet kLineEnd("\n");

}  // namespace

void skipLine(CharReader& in) { in.skipUntil(kLineEnd, Stop::consume); }

void readRestOfLine(CharReader& in, std::string& text) {
  in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) { text.append(s.data(), s.size()); });
}

void skipRecordEnd(CharReader& in) {
  skipLine(in);
  skipWhite(in);
}

// The result is a view into the caller's characters and is valid only as long as they are.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhite(text.back())) text.remove_suffix(1);
  return text;
}

std::string firstWord(std::string_view line, std::size_t from, std::string_view ends) {
  while (from < line.size() && isBlank(line[from])) ++from;
  if (from >= line.size()) return {};
  const std::size_t to = line.find_first_of(ends, from);
  // With no end byte ahead, the npos count takes the rest of the line. In "LOCUS AB123 1 bp" from
  // 5, the word starts at 6, the next blank is at 11, and 11 - 6 gives five characters.
  return std::string(line.substr(from, to == std::string_view::npos ? to : to - from));
}

void setFeatureKey(Feature& feature, const FeatureKeyTable& keys, std::string_view key) {
  bool known = false;
  feature.key = findFeatureKey(keys, key, &known);
  // Cleared first, so that a known or empty key leaves no text from earlier use.
  feature.keyText.reset();
  if (known) return;
  if (key.empty()) {
    warn("readGenbank", "Unknown feature type '' replaced with '%s'.\n", keys.empty() ? "" : keys.names[0].c_str());
    return;
  }
  feature.keyText.emplace(key);
}

void keepLocationText(Feature& feature, std::string_view text) {
  std::string compact = compactLocation(text);
  if (compact.empty()) {
    feature.locationText.reset();
  } else {
    feature.locationText = std::move(compact);
  }
}

bool checkFeatureLocation(const Feature& feature, const LocationNotes& notes) {
  if (notes.positionTooLarge) {
    // As the GFF3 reader does for a position it cannot hold.
    const char* name = keyName(feature);
    warn("readGenbank", "Feature '%s': bad number; feature skipped.\n", name != nullptr ? name : "");
    return false;
  }
  if (feature.segments.empty()) {
    const char* name = keyName(feature);
    warn("readGenbank", "No location in feature '%s'.\n", name != nullptr ? name : "");
    return false;
  }
  // A reversed range is only reported; the feature is still kept.
  if (notes.invalidRange) {
    warn("readGenbank", "Invalid range %lu-%lu.\n", static_cast<unsigned long>(notes.invalidRange->first),
         static_cast<unsigned long>(notes.invalidRange->second));
  }
  return true;
}
