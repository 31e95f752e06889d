// What the GenBank and EMBL readers share: moving over the lines of a flat
// file, and the checks and warnings on a feature read from its table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/char_reader.h"
#include "core/features_model.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"

/// Reads records with readOne(Sequence&) until the input ends. Text after the
/// last record that holds no record lines leaves its record without a name:
/// that one is not added.
template <class ReadOne>
void readNamedRecords(SequenceSet& set, CharReader& in, ReadOne readOne) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readOne(set.sequences.back());
    if (!set.sequences.back().name) set.sequences.pop_back();
  }
}

/// Consumes the rest of the current line, its newline included.
void skipLine(CharReader& in);
/// Appends the rest of the line to `text`, consuming the newline but not
/// storing it (a carriage return is kept).
void readRestOfLine(CharReader& in, std::string& text);
/// Skips the line that ends a record and the blank characters after it,
/// leaving the next record's first character unread.
void skipRecordEnd(CharReader& in);

/// `text` without the spaces, TABs, CRs and LFs at either end.
std::string_view trimmed(std::string_view text);
/// The first word of `line` at or after `from`: blanks (space, TAB) are
/// passed over, and the word runs to the line's end or the first byte of
/// `ends`. Empty when the line holds none.
std::string firstWord(std::string_view line, std::size_t from, std::string_view ends);

/// Gives a read feature its key: the index of `key` in `keys`, or for a key
/// the table does not hold, the table's first key (which it paints as) and
/// the text itself, which names the feature. An empty key becomes the first
/// key, with a warning.
void setFeatureKey(Feature& feature, const FeatureKeyTable& keys, std::string_view key);
/// Gives a read feature its location text (`compactLocation`).
void keepLocationText(Feature& feature, std::string_view text);
/// Warns about a read feature without a location, with a position too large
/// to hold, or with a range that ends before it starts (as `notes`, from
/// scanning its location, tell). False for the first two: they are not kept.
bool checkFeatureLocation(const Feature& feature, const LocationNotes& notes);
