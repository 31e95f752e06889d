// Options --names, --name, --invert, --min-length and --max-length: which
// records are cut at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex.h"
#include "core/sequence.h"

/// A set of names held as one text and a table of where each begins: the
/// memory is about that of the list itself, also for millions of names.
/// Each name remembers whether a record had it.
struct NameSet {
  std::string text;                    // the names, one after another
  std::vector<std::uint32_t> starts;   // where name k begins; one more entry ends the last
  // Open addressing: the upper half of the name's hash (which also places
  // it) and its index + 1, 0 for empty; a probe compares the halves before
  // the names, and the table grows without hashing a name again.
  std::vector<std::uint64_t> slots;
  std::vector<bool> found;
};

/// Adds a name (a name already in the set is not added again).
void addName(NameSet& set, std::string_view name);
/// Whether the set holds the name; marks it found when it does.
bool findName(NameSet& set, std::string_view name);
/// Brings into the cache what findName() will read for each of `names`:
/// the slots of all of them at once, then where the names they hold begin,
/// then the texts. For a reader that knows the names of the records to come
/// (a set of a hundred thousand names is megabytes, out of the cache, and
/// each look-up would wait for memory three times). Changes nothing.
void prefetchNames(const NameSet& set, std::span<const std::string_view> names);
/// How many names the set holds, and how many no record had.
std::size_t nameCount(const NameSet& set);
std::size_t namesNotFound(const NameSet& set);

/// Adds the first word of every line of `text` (blanks before it skipped;
/// lines without a word add nothing). The table is made large enough for a
/// name on every line first: for texts of a piece of a list at a time.
void addNameLines(NameSet& set, std::string_view text);

/// Which records pass. The name tests (the list and the pattern, both when
/// both are given) are turned round by `invert`; the length bounds are not.
struct RecordFilter {
  std::optional<NameSet> names;      // --names
  const Regex* namePattern = nullptr;  // --name, POSIX extended, matched anywhere in the name
  bool invert = false;               // --invert
  std::optional<std::uint32_t> minLength;
  std::optional<std::uint32_t> maxLength;

  bool active() const { return names || namePattern != nullptr || minLength || maxLength; }
};

/// Whether the record passes (its name as read: "" without one).
bool selected(RecordFilter& filter, const Sequence& record);

/// Drops from `batch` the records that do not pass; returns whether any is left.
bool selectRecords(RecordFilter& filter, SequenceSet& batch);

/// After the last record: "N of M listed names not found" when any was.
/// Not for one part of the input (--shard), where the others may hold them.
enum class InputPart { whole, part };
void reportNamesNotFound(const RecordFilter& filter, InputPart part);
