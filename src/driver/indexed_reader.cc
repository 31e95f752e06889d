#include "driver/indexed_reader.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/alphabet.h"

namespace {

// A record of this many letters or fewer is read whole, whatever its
// stretches: one read, and the reader sees every byte as when streaming.
// The tests set SEQCUT_INDEX_STRETCHES=1 to read every FASTA record in
// stretches, as only long ones are otherwise.
std::uint64_t wholeBelow() {
  static const std::uint64_t letters = [] {
    const char* test = std::getenv("SEQCUT_INDEX_STRETCHES");
    return test != nullptr && *test == '1' ? 0 : std::uint64_t{1} << 20;
  }();
  return letters;
}

}  // namespace

std::optional<IndexPlan> indexPlan(const Options& options, const RegionList& regions, const NameSet* names) {
  const bool regionRun = !options.regions.empty() || !options.regionFiles.empty() || !options.bedFiles.empty();
  const bool otherPieces = options.searchPattern || options.assignmentPattern || options.featurePattern ||
                           options.translations || options.checkTranslations;
  if (options.removeGaps || !options.gffFiles.empty() || options.shard || otherPieces) return std::nullopt;
  IndexPlan plan;
  if (regionRun && !options.whole) {
    // Which records pass the filter decides what the region warnings name
    // (the first records read) and how many listed names were found: a
    // name list is served by reading its records as well, any other filter
    // needs every record of the file.
    if (options.namePattern || options.invert || options.minLength || options.maxLength) return std::nullopt;
    // Flanks count along either strand: both are taken on both sides.
    const std::uint64_t flanks = std::uint64_t{options.before} + options.after;
    for (const Region& region : regions.regions) {
      std::vector<std::string> alternatives{region.name};
      IndexPlan::Stretch stretch;
      stretch.from = region.start > flanks ? region.start - flanks : 0;
      if (region.end) stretch.to = *region.end + flanks;
      plan.stretches[region.name].push_back(stretch);
      if (region.wholeName) {
        alternatives.push_back(*region.wholeName);
        plan.stretches[*region.wholeName].push_back(IndexPlan::Stretch{});
      }
      plan.needs.push_back(std::move(alternatives));
    }
    if (names != nullptr) {
      for (std::size_t k = 0; k + 1 < names->starts.size(); ++k) {
        std::string name = names->text.substr(names->starts[k], names->starts[k + 1] - names->starts[k]);
        plan.stretches[name];  // read, but none of its letters needed
        plan.needs.push_back({std::move(name)});
      }
    }
    return plan;
  }
  // -w with a list of names: the whole of every listed record (the pattern
  // of --name, and --invert, need every name of the file).
  if (!options.whole || regionRun || names == nullptr || options.namePattern || options.invert) return std::nullopt;
  for (std::size_t k = 0; k + 1 < names->starts.size(); ++k) {
    plan.needs.push_back({names->text.substr(names->starts[k], names->starts[k + 1] - names->starts[k])});
  }
  plan.wholeRecords = true;
  return plan;
}

bool IndexedReader::fastq() const { return input_->index().kind == FaiKind::fastq; }

std::unique_ptr<IndexedReader> IndexedReader::open(const std::string& path, const IndexPlan& plan, Kind kind) {
  std::unique_ptr<IndexedInput> input = IndexedInput::open(path);
  if (!input) return nullptr;
  const bool fastq = input->index().kind == FaiKind::fastq;
  if ((kind == Kind::fasta && fastq) || (kind == Kind::fastq && !fastq)) return nullptr;
  std::vector<std::optional<std::vector<IndexPlan::Stretch>>> byEntry(input->index().entries.size());
  for (const std::vector<std::string>& need : plan.needs) {
    bool met = false;
    for (const std::string& name : need) {
      std::optional<std::size_t> entry = input->find(name);
      if (!entry) continue;
      met = true;
      auto& stretches = byEntry[*entry];
      // A name's stretches are taken once, however many needs name it.
      if (stretches) continue;
      stretches.emplace();
      if (plan.wholeRecords) {
        stretches->push_back(IndexPlan::Stretch{});
      } else {
        *stretches = plan.stretches.at(name);
      }
    }
    if (!met) return nullptr;
  }
  auto reader = std::unique_ptr<IndexedReader>(new IndexedReader());
  for (std::size_t i = 0; i < byEntry.size(); ++i) {
    if (!byEntry[i]) continue;
    // Every record read is checked against the file before the first is
    // handed out.
    if (!input->matches(i)) return nullptr;
    Wanted wanted{i, std::move(*byEntry[i]), true};
    // Overlapping and touching stretches are read as one.
    std::sort(wanted.stretches.begin(), wanted.stretches.end(),
              [](const IndexPlan::Stretch& a, const IndexPlan::Stretch& b) { return a.from < b.from; });
    std::vector<IndexPlan::Stretch> merged;
    for (const IndexPlan::Stretch& s : wanted.stretches) {
      if (!merged.empty() && s.from <= merged.back().to) {
        merged.back().to = std::max(merged.back().to, s.to);
      } else {
        merged.push_back(s);
      }
    }
    wanted.stretches = std::move(merged);
    const FaiEntry& e = input->index().entries[i];
    // A record too long for a record's length is left to the streaming
    // reader, which refuses it.
    if (e.length > UINT32_MAX) return nullptr;
    const bool whole = fastq || e.length <= wholeBelow() ||
                       std::any_of(wanted.stretches.begin(), wanted.stretches.end(),
                                   [&](const IndexPlan::Stretch& s) { return s.from == 0 && s.to >= e.length; });
    wanted.whole = whole;
    reader->wanted_.push_back(std::move(wanted));
  }
  reader->input_ = std::move(input);
  return reader;
}

std::optional<IndexedReader::Chunk> IndexedReader::next() {
  if (at_ >= wanted_.size()) return std::nullopt;
  const Wanted& wanted = wanted_[at_];
  Chunk chunk;
  chunk.stretched = !wanted.whole;
  bool ok = chunk.stretched ? input_->headerBytes(wanted.entry, chunk.bytes)
                            : input_->recordBytes(wanted.entry, chunk.bytes);
  if (!ok) return std::nullopt;
  if (!chunk.stretched) ++at_;
  return chunk;
}

bool IndexedReader::fill(Sequence& record) {
  const Wanted& wanted = wanted_[at_++];
  const FaiEntry& e = input_->index().entries[wanted.entry];
  record.codes.clear();
  record.codes.resizeUninitialized(e.length);
  record.length = static_cast<std::uint32_t>(e.length);
  // Only the stretches are written: small pages, so that each costs the
  // pages it touches, not a huge page cleared for every few letters.
  if (e.length >= (std::uint64_t{4} << 20)) {
    const auto start = reinterpret_cast<std::uintptr_t>(record.codes.data());
    const std::uintptr_t page = 4096, from = (start + page - 1) / page * page;
    const std::uintptr_t to = (start + e.length) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_NOHUGEPAGE);
  }
  std::string letters;
  for (const IndexPlan::Stretch& s : wanted.stretches) {
    const std::uint64_t from = std::min(s.from, e.length);
    const std::uint64_t to = std::min(s.to, e.length);
    if (!input_->letters(wanted.entry, from, to, letters)) return false;
    encodeBytes(*record.alphabet, letters.data(), letters.size(), record.codes.data() + from);
  }
  return true;
}
