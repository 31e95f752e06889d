// Sequence records and sets of them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/alphabet.h"
#include "core/byte_vector.h"
#include "core/features_model.h"

/// Codes of a sequence: one byte per position.
using Codes = ByteVector;

struct Sequence {
  std::optional<std::string> name;          // none until a reader or an operation sets it
  const Alphabet* alphabet = nullptr;       // not owned
  std::uint32_t length = 0;                 // number of positions
  Codes codes;                              // length codes, or empty when there are none
  std::optional<std::string> assignment;    // exactly length characters when present
  std::optional<std::string> comment;       // "" is a present, empty comment
  std::optional<FeatureList> features;      // none: no list; an empty list is different

  bool hasCodes() const { return !codes.empty(); }
};

struct SequenceSet {
  // A deque: records never move as the set grows, so a million reads cost no
  // copies of ever larger arrays (and no first touches of their pages).
  std::deque<Sequence> sequences;
};

/// The symbols of a record as its alphabet spells them ("" without codes).
std::string symbolsOf(const Sequence& sequence);
