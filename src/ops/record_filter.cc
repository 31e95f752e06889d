#include "ops/record_filter.h"

#include <algorithm>
#include <functional>

#include "core/diag.h"
#include "core/text.h"

namespace {

std::string_view nameAt(const NameSet& set, std::uint32_t k) {
  return std::string_view(set.text).substr(set.starts[k], set.starts[k + 1] - set.starts[k]);
}

std::uint32_t hashOf(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name) >> 32);
}

// The slot that holds the name (of that hash), or the empty one where it
// would go.
std::size_t slotOf(const NameSet& set, std::string_view name, std::uint32_t hash) {
  const std::size_t mask = set.slots.size() - 1;
  const std::uint64_t tag = std::uint64_t{hash} << 32;
  std::size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const std::uint64_t slot = set.slots[at];
    if (slot == 0) break;
    if ((slot & 0xffffffff00000000u) == tag && nameAt(set, static_cast<std::uint32_t>(slot) - 1) == name) break;
  }
  return at;
}

// A table twice as large, or more: at least twice `names` slots.
void grow(NameSet& set, std::size_t names = 0) {
  std::vector<std::uint64_t> old;
  old.swap(set.slots);
  std::size_t size = old.empty() ? 1024 : old.size() * 2;
  while (size < names * 2) size *= 2;
  set.slots.assign(size, 0);
  const std::size_t mask = set.slots.size() - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = (slot >> 32) & mask;
    while (set.slots[at] != 0) at = (at + 1) & mask;
    set.slots[at] = slot;
  }
}

}  // namespace

void addName(NameSet& set, std::string_view name) {
  if (set.starts.empty()) set.starts.push_back(0);
  // At most half the slots are taken, so a probe ends soon.
  if ((set.found.size() + 1) * 2 > set.slots.size()) grow(set);
  const std::uint32_t hash = hashOf(name);
  const std::size_t at = slotOf(set, name, hash);
  if (set.slots[at] != 0) return;
  set.text.append(name);
  set.starts.push_back(static_cast<std::uint32_t>(set.text.size()));
  set.found.push_back(false);
  set.slots[at] = (std::uint64_t{hash} << 32) | set.found.size();
}

bool findName(NameSet& set, std::string_view name) {
  if (set.slots.empty()) return false;
  const std::uint32_t entry = static_cast<std::uint32_t>(set.slots[slotOf(set, name, hashOf(name))]);
  if (entry == 0) return false;
  set.found[entry - 1] = true;
  return true;
}

void prefetchNames(const NameSet& set, std::span<const std::string_view> names) {
  if (set.slots.empty()) return;
  const std::size_t mask = set.slots.size() - 1;
  constexpr std::size_t kBatch = 32;
  std::uint32_t hashes[kBatch];
  std::uint32_t held[kBatch];
  for (std::size_t from = 0; from < names.size(); from += kBatch) {
    const std::size_t n = std::min(kBatch, names.size() - from);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = hashOf(names[from + i]);
      __builtin_prefetch(&set.slots[hashes[i] & mask]);
    }
    // The first slot of each probe (a name further along is rare at half
    // load): the name it holds, if its hash is the name's.
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t slot = set.slots[hashes[i] & mask];
      if (slot == 0 || (slot >> 32) != hashes[i]) continue;
      held[m] = static_cast<std::uint32_t>(slot) - 1;
      __builtin_prefetch(&set.starts[held[m]]);
      ++m;
    }
    for (std::size_t i = 0; i < m; ++i) __builtin_prefetch(set.text.data() + set.starts[held[i]]);
  }
}

std::size_t nameCount(const NameSet& set) { return set.found.size(); }

std::size_t namesNotFound(const NameSet& set) {
  std::size_t missing = 0;
  for (bool found : set.found) missing += found ? 0 : 1;
  return missing;
}

void addNameLines(NameSet& set, std::string_view text) {
  // The names are added a batch at a time: the slots of a batch are
  // fetched together before any is added, where adding them one by one
  // would wait for memory at each (the table of a long list is megabytes).
  constexpr std::size_t kBatch = 32;
  std::string_view batch[kBatch];
  // Room for a name on every line at once (at most as many names), not
  // the table grown and filled again step by step.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if ((set.found.size() + lines) * 2 > set.slots.size()) grow(set, set.found.size() + lines);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = 0;
    while (n < kBatch && i < text.size()) {
      while (i < text.size() && isBlankOrCr(text[i])) ++i;
      const std::size_t from = i;
      while (i < text.size() && !isWhite(text[i])) ++i;
      if (from < i) batch[n++] = text.substr(from, i - from);
      while (i < text.size() && text[i] != '\n') ++i;
      ++i;
    }
    // Room for the whole batch first, so the slots fetched stay its slots.
    while ((set.found.size() + n) * 2 > set.slots.size()) grow(set);
    const std::size_t mask = set.slots.size() - 1;
    for (std::size_t k = 0; k < n; ++k) __builtin_prefetch(&set.slots[hashOf(batch[k]) & mask]);
    for (std::size_t k = 0; k < n; ++k) addName(set, batch[k]);
  }
}

bool selected(RecordFilter& filter, const Sequence& record) {
  static const std::string none;
  const std::string& name = record.name ? *record.name : none;
  // The list is asked first, so a listed record counts as found whatever
  // else leaves it out.
  bool listed = true;
  if (filter.names) listed = findName(*filter.names, name);
  if (filter.minLength && record.length < *filter.minLength) return false;
  if (filter.maxLength && record.length > *filter.maxLength) return false;
  if (!filter.names && filter.namePattern == nullptr) return true;
  if (listed && filter.namePattern != nullptr) listed = filter.namePattern->matches(name.c_str());
  return listed != filter.invert;
}

bool selectRecords(RecordFilter& filter, SequenceSet& batch) {
  std::erase_if(batch.sequences, [&filter](const Sequence& record) { return !selected(filter, record); });
  return !batch.sequences.empty();
}

void reportNamesNotFound(const RecordFilter& filter, InputPart part) {
  if (!filter.names || part == InputPart::part) return;
  const std::size_t missing = namesNotFound(*filter.names);
  if (missing == 0) return;
  warn("seqcut", "%zu of %zu listed names not found\n", missing, nameCount(*filter.names));
}
