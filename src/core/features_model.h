// The records of annotated features; their operations live with the annotated formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FeatureKeyTable;

/// One segment of a feature: 0-based positions, both ends inclusive.
struct Segment {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  /// The segment's own strand (0 forward, 1 complement); it differs from the
  /// feature's only in a location that mixes strands (trans-splicing).
  std::uint8_t strand = 0;
  bool startPartial = false;  // '<' stood before the start: the true start lies further out
  bool endPartial = false;    // '>' stood before the end
  bool operator==(const Segment&) const = default;
};

struct Feature {
  const FeatureKeyTable* keyTable = nullptr;  // not owned; outlives every feature
  std::uint32_t key = 0;                      // index into keyTable
  std::uint16_t strand = 0;                   // 0 forward, 1 complement
  std::vector<Segment> segments;              // in the order the location lists them
  std::optional<std::string> qualifiers;      // qualifier lines joined by '\n'; "" is not none
  bool mixedStrands = false;                  // segments carry strands of their own
  // The key as the file spelt it, for a key the table does not hold: `key`
  // is then 0 and paints as that key does, and the feature is named by this.
  std::optional<std::string> keyText;
  // The location as the file wrote it (blanks left out), which says more than
  // the segments can (order(), bond(), one-of(), parts in other entries).
  // Writers write it instead of the segments; whatever moves or changes the
  // segments drops it.
  std::optional<std::string> locationText;
};

struct FeatureList {
  std::vector<Feature> items;
};
