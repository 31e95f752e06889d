// Feature key tables and feature descriptions for the unit tests of the
// annotated formats (included by _test.cc files only).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"

/// The key table of "gb" or "embl", set up once per test program: features
/// point at their table, so it lives as long as the program.
inline const FeatureKeyTable& featureKeys(std::string_view vocabulary) {
  if (vocabulary == "embl") {
    static const FeatureKeyTable embl = [] {
      FeatureKeyTable t;
      setUpFeatureKeys(t, "embl");
      return t;
    }();
    return embl;
  }
  static const FeatureKeyTable gb = [] {
    FeatureKeyTable t;
    setUpFeatureKeys(t, "gb");
    return t;
  }();
  return gb;
}

/// What a reader of GenBank or EMBL text made of it: the records, and the
/// warnings it wrote to standard error.
struct AnnotatedRead {
  SequenceSet set;
  std::string errors;
};

/// Reads all of `text` with `reader` (readGenbank or readEmbl); with no key
/// table the records get no feature list.
inline AnnotatedRead readAnnotated(void (*reader)(SequenceSet&, const Alphabet&, const FeatureKeyTable*, CharReader&),
                                   std::string_view text, const Alphabet& alphabet, const FeatureKeyTable* keys) {
  AnnotatedRead result;
  CharReader in = CharReader::fromString(text);
  testing::internal::CaptureStderr();
  reader(result.set, alphabet, keys, in);
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

/// A record's text and what its head should say of it.
struct ExpectedHead {
  const char* what;
  std::string in;
  std::optional<Topology> topology;
  std::optional<std::string> definition, version;
};

/// Reads each case's text with `reader` and checks the one record's
/// topology, definition and version.
inline void expectRecordHeads(void (*reader)(SequenceSet&, const Alphabet&, const FeatureKeyTable*, CharReader&),
                              const std::vector<ExpectedHead>& cases, const FeatureKeyTable* keys) {
  const Alphabet ascii = alphabetNamed("ascii");
  for (const ExpectedHead& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedRead r = readAnnotated(reader, c.in, ascii, keys);
    ASSERT_EQ(r.set.sequences.size(), 1u);
    const Sequence& s = r.set.sequences[0];
    EXPECT_EQ(s.topology, c.topology);
    EXPECT_EQ(s.definition, c.definition);
    EXPECT_EQ(s.version, c.version);
  }
}

/// Checks that `set` holds one record per name, named so and spelling the
/// letters at the same place, each of `alphabet`, with a feature list and
/// neither assignment nor comment, as the GenBank and EMBL readers make them.
inline void expectAnnotatedRecords(const SequenceSet& set, const std::vector<std::string>& names,
                                   const std::vector<std::string>& letters, const Alphabet& alphabet) {
  ASSERT_EQ(set.sequences.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Sequence& s = set.sequences[i];
    EXPECT_EQ(s.name, names[i]);
    EXPECT_EQ(symbolsOf(s), letters[i]);
    EXPECT_EQ(s.length, letters[i].size());
    EXPECT_EQ(s.alphabet, &alphabet);
    EXPECT_FALSE(s.assignment);
    EXPECT_FALSE(s.comment);
    EXPECT_TRUE(s.features);
  }
}

/// A feature of `keys` named `key` (key 0 when the table lacks it) at the
/// segments of `location`, as the readers scan it.
inline Feature makeFeature(const FeatureKeyTable& keys, std::string_view key, std::string_view location,
                           std::optional<std::string> qualifiers = std::nullopt) {
  Feature f;
  f.keyTable = &keys;
  f.key = findFeatureKey(keys, key);
  scanLocation(location, f);
  f.qualifiers = std::move(qualifiers);
  return f;
}

/// A feature as one line: key, strand ('+' or '-', then " mixed" for a
/// feature whose segments differ in strand), each segment as start-end
/// (0-based), and the qualifier text in brackets or "none".
inline std::string describe(const Feature& feature) {
  std::string text = keyName(feature) != nullptr ? keyName(feature) : "?";
  text += feature.strand != 0 ? " -" : " +";
  if (feature.mixedStrands) text += " mixed";
  for (const Segment& s : feature.segments) text += " " + std::to_string(s.start) + "-" + std::to_string(s.end);
  text += feature.qualifiers ? " [" + *feature.qualifiers + "]" : " none";
  return text;
}

inline std::vector<std::string> describe(const FeatureList& list) {
  std::vector<std::string> lines;
  for (const Feature& feature : list.items) lines.push_back(describe(feature));
  return lines;
}

/// The features of a record, one line each; none for a record without a list.
inline std::vector<std::string> describe(const Sequence& record) {
  return record.features ? describe(*record.features) : std::vector<std::string>{};
}

/// A key table of just these names, in order, none of which paints.
inline FeatureKeyTable keyTableOf(std::vector<std::string> names) {
  FeatureKeyTable t;
  t.names = std::move(names);
  t.paints.resize(t.names.size());
  return t;
}

/// Three keys, for the tests of operations that only tell a CDS from other
/// features: 0 "misc_feature", 1 "CDS", 2 "gene".
inline const FeatureKeyTable& fewFeatureKeys() {
  static const FeatureKeyTable table = keyTableOf({"misc_feature", "CDS", "gene"});
  return table;
}

/// A feature of fewFeatureKeys(): key number, strand and segments as they are
/// stored.
inline Feature fewKeysFeature(std::uint32_t key, std::uint16_t strand, std::vector<Segment> segments,
                              std::optional<std::string> qualifiers) {
  Feature f;
  f.keyTable = &fewFeatureKeys();
  f.key = key;
  f.strand = strand;
  f.segments = std::move(segments);
  f.qualifiers = std::move(qualifiers);
  return f;
}
