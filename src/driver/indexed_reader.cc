#include "driver/indexed_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "core/alphabet.h"
#include "core/diag.h"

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

// The fewest letters worth a thread of their own when coding a record's
// stretches: 1 Mi (a thread costs tens of microseconds; a million letters
// about a millisecond). The tests that read every record in stretches share
// out every letter.
std::uint64_t lettersPerPart() { return wholeBelow() == 0 ? 1 : std::uint64_t{1} << 20; }

}  // namespace

namespace {

// Whether the bytes of a record (from the end of the record before it)
// begin with its header line, `header` bytes long with its line end.
bool startsAtHeader(std::string_view bytes, std::uint64_t header, char mark) {
  return header > 0 && header <= bytes.size() && bytes[0] == mark &&
         std::memchr(bytes.data(), '\n', static_cast<std::size_t>(header)) == bytes.data() + header - 1;
}

}  // namespace

namespace {

// The tests read their small files through the index all the same
// (SEQCUT_INDEX_ALWAYS=1), whatever it costs.
bool alwaysThroughIndex() {
  static const bool always = [] {
    const char* test = std::getenv("SEQCUT_INDEX_ALWAYS");
    return test != nullptr && *test == '1';
  }();
  return always;
}

}  // namespace

// Whether reading the wanted records through the index costs less than
// reading the file through. Each record read costs its checks and its bytes
// (neighbouring ones read together) and each stretch a read; the file read
// through costs its bytes. Figures from bench/run on the benchmark genome
// and reads: about 1 us a record (3 us alone) and 5 us a stretch against
// 0.7 ns a byte for a plain file. A BGZF file read through costs about 1.4
// ns a byte (inflated on a thread of its own); through its index each block
// a read touches is inflated once, about 70 us for one of 64 KiB on one
// thread, so the count of blocks decides.
bool IndexedReader::worthIt(const IndexedInput& input, const std::vector<Wanted>& wanted, unsigned threads) {
  if (alwaysThroughIndex()) return true;
  const bool blocked = input.blocked();
  double records = 0, stretches = 0, blocks = 0;
  const double blockBytes = blocked ? static_cast<double>(input.size()) / static_cast<double>(input.blocks()) : 1;
  for (const Wanted& w : wanted) {
    records += 1;
    const FaiEntry& e = input.index().entries[w.entry];
    const double bytesPerLetter = e.lineBases == 0 ? 1 : static_cast<double>(e.lineWidth) / e.lineBases;
    if (w.whole) {
      blocks += static_cast<double>(e.length) * bytesPerLetter / blockBytes + 1;
      continue;
    }
    stretches += static_cast<double>(w.stretches.size());
    for (const IndexPlan::Stretch& s : w.stretches) {
      const double letters = static_cast<double>(std::min(s.to, e.length) - std::min(s.from, e.length));
      blocks += letters * bytesPerLetter / blockBytes + 1;
    }
  }
  // A plain file's records are checked and taken on up to four threads
  // (see open()): about 1 us a record then, reads and output included.
  const double perRecord = !blocked && threads > 1 && wanted.size() >= 2048 ? 1e-6 : 3e-6;
  const double through = blocked ? std::min(blocks, static_cast<double>(input.blocks())) * 70e-6 + records * 3e-6
                                 : records * perRecord + stretches * 5e-6;
  const double streamed = static_cast<double>(input.size()) * (blocked ? 1.4e-9 : 0.7e-9);
  return through < streamed;
}

std::optional<IndexPlan> indexPlan(const Options& options, const RegionList& regions, const NameSet* names) {
  const bool regionRun = !options.regions.empty() || !options.regionFiles.empty() || !options.bedFiles.empty();
  const bool otherPieces = options.searchPattern || options.assignmentPattern || options.featurePattern ||
                           options.translations || options.checkTranslations;
  if (options.removeGaps || !options.gffFiles.empty() || options.shard || otherPieces) return std::nullopt;
  IndexPlan plan;
  plan.threads = std::max<std::uint32_t>(1, options.threads);
  if (regionRun && !options.whole) {
    // Which records pass the filter decides what the region warnings name
    // (the first records read) and how many listed names were found: a
    // name list is served by reading its records as well, any other filter
    // needs every record of the file.
    if (options.namePattern || options.invert || options.minLength || options.maxLength) return std::nullopt;
    // Flanks count along either strand: both are taken on both sides.
    const std::uint64_t flanks = std::uint64_t{options.before} + options.after;
    // A record that many regions name is one need (10,000 regions of a
    // genome need its few chromosomes).
    std::unordered_set<std::string_view> needed;
    for (const Region& region : regions.regions) {
      IndexPlan::Stretch stretch;
      stretch.from = region.start > flanks ? region.start - flanks : 0;
      if (region.end) stretch.to = *region.end + flanks;
      plan.stretches[region.name].push_back(stretch);
      if (region.wholeName) {
        plan.stretches[*region.wholeName].push_back(IndexPlan::Stretch{});
        plan.needs.push_back({region.name, *region.wholeName});
      } else if (needed.insert(region.name).second) {
        plan.needs.push_back({region.name});
      }
    }
    plan.names = names;
    return plan;
  }
  // -w with a list of names: the whole of every listed record (the pattern
  // of --name, and --invert, need every name of the file).
  if (!options.whole || regionRun || names == nullptr || options.namePattern || options.invert) return std::nullopt;
  plan.names = names;
  plan.wholeRecords = true;
  return plan;
}

bool IndexedReader::fastq() const { return input_->index().kind == FaiKind::fastq; }

std::unique_ptr<IndexedReader> IndexedReader::open(const std::string& path, const IndexPlan& plan, Kind kind) {
  // Before the index is read: when finding the names in it (about 3.6 ns
  // a byte of a .fai of a million reads on one thread, shared by up to four;
  // tens of megabytes, a sixth of the FASTA) and reading the records the
  // name list alone needs would cost more than reading the file, the file
  // is read.
  struct stat file {}, fai {};
  if (::stat(path.c_str(), &file) != 0 || ::stat((path + ".fai").c_str(), &fai) != 0) return nullptr;
  const double listed = plan.names != nullptr ? static_cast<double>(nameCount(*plan.names)) : 0.0;
  const double scan = static_cast<double>(fai.st_size) * 3.6e-9 / std::min(plan.threads, 4u);
  if (!alwaysThroughIndex() && listed * 1e-6 + scan >= static_cast<double>(file.st_size) * 0.7e-9) return nullptr;
  // Only the lines of the names the plan needs are taken from the index.
  std::vector<std::string_view> looked;
  for (const std::vector<std::string>& need : plan.needs) looked.insert(looked.end(), need.begin(), need.end());
  if (plan.names != nullptr) {
    const NameSet& list = *plan.names;
    for (std::size_t k = 0; k + 1 < list.starts.size(); ++k)
      looked.push_back(std::string_view(list.text).substr(list.starts[k], list.starts[k + 1] - list.starts[k]));
  }
  std::unique_ptr<IndexedInput> input = IndexedInput::open(path, looked, plan.threads);
  if (!input) return nullptr;
  const bool fastq = input->index().kind == FaiKind::fastq;
  if ((kind == Kind::fasta && fastq) || (kind == Kind::fastq && !fastq)) return nullptr;
  // A plan of names alone wants every entry taken from the index (each is
  // the line of a name of the list), each whole: no stretches to gather.
  const bool namesAlone = plan.needs.empty();
  std::vector<std::optional<std::vector<IndexPlan::Stretch>>> byEntry(namesAlone ? 0 : input->index().entries.size());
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
      if (!plan.wholeRecords) *stretches = plan.stretches.at(name);
    }
    if (!met) return nullptr;
  }
  if (plan.names != nullptr) {
    const NameSet& list = *plan.names;
    const std::size_t first = looked.size() - nameCount(list);
    for (std::size_t k = 0; k + 1 < list.starts.size(); ++k) {
      std::string_view name = std::string_view(list.text).substr(list.starts[k], list.starts[k + 1] - list.starts[k]);
      std::optional<std::size_t> entry = input->entryOfName(first + k);
      if (!entry) entry = input->find(name);
      if (!entry) return nullptr;
      if (namesAlone) continue;
      auto& stretches = byEntry[*entry];
      // A whole record needs no stretch (see below).
      if (!stretches) stretches.emplace();
    }
  }
  auto reader = std::unique_ptr<IndexedReader>(new IndexedReader());
  reader->wanted_.reserve(input->index().entries.size());
  for (std::size_t i = 0; i < input->index().entries.size(); ++i) {
    if (!namesAlone && !byEntry[i]) continue;
    Wanted wanted{i, namesAlone ? std::vector<IndexPlan::Stretch>{} : std::move(*byEntry[i]), true};
    // Overlapping and touching stretches are read as one.
    if (wanted.stretches.size() > 1) {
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
    }
    const FaiEntry& e = input->index().entries[i];
    // A record too long for a record's length is left to the streaming
    // reader, which refuses it.
    if (e.length > UINT32_MAX) return nullptr;
    const bool whole = plan.wholeRecords || fastq || e.length <= wholeBelow() ||
                       std::any_of(wanted.stretches.begin(), wanted.stretches.end(),
                                   [&](const IndexPlan::Stretch& s) { return s.from == 0 && s.to >= e.length; });
    wanted.whole = whole;
    reader->wanted_.push_back(std::move(wanted));
  }
  if (!worthIt(*input, reader->wanted_, plan.threads)) return nullptr;
  // Every record read is checked against the file before the first is
  // handed out. The bytes the checks, and then next() and fill(), will read
  // are planned, in their order: neighbouring ones are read together. The
  // bytes of whole records, up to kKeep in all, are taken while the checks
  // have them at hand (the file is then read once, not twice: the reads of
  // the names task lie so close that every byte of the file is read).
  constexpr std::uint64_t kKeep = 64 << 20;
  std::uint64_t keep = 0;
  for (Wanted& w : reader->wanted_) {
    if (!w.whole) continue;
    const IndexedInput::ByteRange r = input->recordRange(w.entry);
    if (r.first > r.second || keep + (r.second - r.first) > kKeep) continue;
    keep += r.second - r.first;
    w.kept = 0;
  }
  // Of a plain file, threads check a part of the records each, with reads
  // of their own (a part of a thousand records at least).
  const std::size_t parts =
      input->blocked() ? 1 : std::max<std::size_t>(1, std::min<std::size_t>(plan.threads, reader->wanted_.size() >> 10));
  reader->kept_.resize(parts);
  std::vector<char> checked(parts, 0);
  // The ranges the checks of records [from, to) read, and the bytes of
  // those kept; the bytes kept in all.
  auto rangesOf = [&](std::size_t from, std::size_t to, std::vector<IndexedInput::ByteRange>& ranges) {
    std::uint64_t bytes = 0;
    for (std::size_t i = from; i < to; ++i) {
      const Wanted& w = reader->wanted_[i];
      // The bytes of a record kept hold every byte its checks read.
      if (w.kept < 0) {
        std::vector<IndexedInput::ByteRange> check = input->checkRanges(w.entry);
        ranges.insert(ranges.end(), check.begin(), check.end());
        continue;
      }
      const IndexedInput::ByteRange r = input->recordRange(w.entry);
      bytes += r.second - r.first;
      ranges.push_back(r);
    }
    return bytes;
  };
  std::vector<IndexedInput::ByteRange> ranges;
  const char mark = fastq ? '@' : '>';
  auto checkPart = [&](std::size_t k) {
    const std::size_t from = reader->wanted_.size() / parts * k;
    const std::size_t to = k + 1 == parts ? reader->wanted_.size() : reader->wanted_.size() / parts * (k + 1);
    IndexedInput::Reads reads;
    std::vector<IndexedInput::ByteRange> planned;
    const std::uint64_t keptBytes = rangesOf(from, to, planned);
    IndexedInput::planReads(planned, reads);
    std::string& kept = reader->kept_[k];
    kept.reserve(keptBytes);
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) {
      Wanted& w = reader->wanted_[i];
      if (!input->matchesWith(w.entry, reads)) return;
      if (w.kept < 0) continue;
      if (!input->recordBytesWith(w.entry, bytes, reads)) {
        w.kept = -1;
        continue;
      }
      w.kept = static_cast<std::int64_t>(kept.size());
      w.keptSize = bytes.size();
      w.keptPart = k;
      w.startsAtHeader = startsAtHeader(bytes, input->headerRange(w.entry).second - input->headerRange(w.entry).first, mark);
      kept += bytes;
    }
    checked[k] = 1;
  };
  if (parts == 1) {
    // One part: through the input's own reads (a BGZF file's blocks are
    // inflated ahead of them).
    reader->kept_[0].reserve(rangesOf(0, reader->wanted_.size(), ranges));
    input->readAhead(ranges);
    std::string bytes;
    for (Wanted& w : reader->wanted_) {
      if (!input->matches(w.entry)) return nullptr;
      if (w.kept < 0) continue;
      if (!input->recordBytes(w.entry, bytes)) {
        w.kept = -1;
        continue;
      }
      w.kept = static_cast<std::int64_t>(reader->kept_[0].size());
      w.keptSize = bytes.size();
      w.startsAtHeader = startsAtHeader(bytes, input->headerRange(w.entry).second - input->headerRange(w.entry).first, mark);
      reader->kept_[0] += bytes;
    }
  } else {
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(checkPart, k);
    checkPart(0);
    for (std::thread& t : workers) t.join();
    if (std::find(checked.begin(), checked.end(), 0) != checked.end()) {
      input->warnMismatch();
      return nullptr;
    }
  }
  ranges.clear();
  for (const Wanted& w : reader->wanted_) {
    if (w.kept >= 0) continue;
    if (w.whole) {
      ranges.push_back(input->recordRange(w.entry));
      continue;
    }
    ranges.push_back(input->headerRange(w.entry));
    // A plain file's stretches are read by fill(), with plans of its own.
    if (!input->blocked()) continue;
    const std::uint64_t length = input->index().entries[w.entry].length;
    for (const IndexPlan::Stretch& s : w.stretches)
      ranges.push_back(input->letterRange(w.entry, std::min(s.from, length), std::min(s.to, length)));
  }
  input->readAhead(ranges);
  reader->input_ = std::move(input);
  reader->threads_ = plan.threads;
  reader->names_ = plan.names;
  return reader;
}

// Each record read is looked up in the name list after it: the memory of
// the look-ups of records [from, to) is fetched (see prefetchNames()).
void IndexedReader::prefetchNames(std::size_t from, std::size_t to) const {
  const std::vector<FaiEntry>& entries = input_->index().entries;
  std::string_view names[32];
  std::size_t n = 0;
  for (std::size_t k = from; k < std::min(to, wanted_.size()) && n < std::size(names); ++k)
    names[n++] = entries[wanted_[k].entry].name;
  ::prefetchNames(*names_, std::span<const std::string_view>(names, n));
}

// Up to this many records kept one after another, each starting at its
// header line, are one chunk.
constexpr std::size_t kJoined = 16;

// Whether wanted_[k] is read on from the chunk of the record before it: both
// kept, one after the other, and k's bytes begin with its header line.
bool IndexedReader::readsOn(std::size_t k) const {
  const Wanted& before = wanted_[k - 1];
  const Wanted& w = wanted_[k];
  return before.kept >= 0 && w.kept >= 0 && w.startsAtHeader && w.keptPart == before.keptPart &&
         static_cast<std::uint64_t>(w.kept) == static_cast<std::uint64_t>(before.kept) + before.keptSize;
}

std::optional<IndexedReader::Chunk> IndexedReader::next() {
  if (at_ >= wanted_.size()) {return std::nullopt;}
  if (at_ == 0 && names_ != nullptr) prefetchNames(0, kJoined);
  const Wanted& wanted = wanted_[at_];
  Chunk chunk;
  chunk.stretched = !wanted.whole;
  bool ok = true;
  std::size_t records = 1;
  if (wanted.kept >= 0) {
    // Up to kJoined records kept one after another, each starting at its
    // header line, are one chunk: read from it as from the file, where
    // nothing but records the run leaves out lies between them.
    while (records < kJoined && at_ + records < wanted_.size() && readsOn(at_ + records)) ++records;
    const Wanted& last = wanted_[at_ + records - 1];
    const std::size_t from = static_cast<std::size_t>(wanted.kept);
    chunk.bytes.assign(kept_[wanted.keptPart], from, static_cast<std::size_t>(last.kept) + last.keptSize - from);
  } else {
    ok = chunk.stretched ? input_->headerBytes(wanted.entry, chunk.bytes) : input_->recordBytes(wanted.entry, chunk.bytes);
  }
  // Bytes checked before the first record was handed out that cannot be
  // read now end the run: the records after them would be lost otherwise.
  if (!ok) stopCoding();
  if (!ok && input_->blocked())
    fail(2, "Cannot read %s: corrupt or truncated BGZF data\n", input_->path().c_str());
  if (!ok) fail(2, "Cannot read %s: the index %s.fai does not match it\n", input_->path().c_str(), input_->path().c_str());
  // The records of the next chunk are looked up after those of this one.
  if (names_ != nullptr) prefetchNames(at_ + records, at_ + records + kJoined);
  if (!chunk.stretched) at_ += records;
  return chunk;
}

IndexedReader::~IndexedReader() {
  // The codes nothing else holds any more are given back by the threads side
  // by side (each chromosome's pages take a while), before they stop. Parts
  // not yet begun are dropped: a run that stopped early reads no more.
  if (pool_) {
    {
      std::lock_guard lock(pool_->mutex);
      pool_->jobs.clear();
    }
    giveBackHeld();
    std::unique_lock lock(pool_->mutex);
    pool_->done.wait(lock, [&] { return pool_->spent.empty() && pool_->givingBack == 0; });
  }
  stopCoding();
}

void IndexedReader::giveBackHeld() {
  std::size_t kept = 0;
  bool gave = false;
  for (Codes& codes : held_) {
    // (Pieces cut from it may still wait for their turn.)
    if (codes.shared()) {
      held_[kept++] = std::move(codes);
      continue;
    }
    std::lock_guard lock(pool_->mutex);
    pool_->spent.push_back(std::move(codes));
    gave = true;
  }
  held_.resize(kept);
  if (gave) pool_->work.notify_all();
}

void IndexedReader::stopCoding() {
  if (!pool_) return;
  {
    std::lock_guard lock(pool_->mutex);
    pool_->stop = true;
  }
  pool_->work.notify_all();
  for (std::thread& t : pool_->threads) t.join();
  pool_.reset();
}

bool IndexedReader::codePart(const Coding& coding, std::size_t k, PartReads& reads) {
  const Wanted& wanted = wanted_[coding.at];
  // Read with a plan of the part's own, and coded straight from the bytes
  // read.
  if (!input_->blocked()) {
    std::vector<IndexedInput::ByteRange> ranges;
    ranges.reserve(coding.parts[k].size());
    for (const IndexPlan::Stretch& s : coding.parts[k]) ranges.push_back(input_->letterRange(wanted.entry, s.from, s.to));
    IndexedInput::planReads(ranges, reads.reads);
  }
  for (const IndexPlan::Stretch& s : coding.parts[k])
    if (!input_->encodeLetters(wanted.entry, s.from, s.to, *coding.alphabet, coding.out + s.from, reads.reads,
                               reads.scratch))
      return false;
  return true;
}

void IndexedReader::startCoding(std::size_t at, const Alphabet* alphabet, Coding& coding) const {
  const FaiEntry& e = input_->index().entries[wanted_[at].entry];
  coding.at = at;
  coding.alphabet = alphabet;
  // Codes of their own (not the room of a record read before), written
  // only in the stretches.
  coding.codes.resizeForScatteredWrites(e.length);
  coding.out = coding.codes.data();
  coding.parts = partsOf(wanted_[at].stretches, e.length);
  coding.left = coding.parts.size();
  coding.ok = true;
}

void IndexedReader::queueAhead(const Alphabet* alphabet) {
  // Up to two records a thread ahead: each costs the pages its stretches
  // write, and a mapping of its length that is not otherwise touched.
  const std::size_t window = 2 * std::size_t{threads_};
  while (coding_.size() < window) {
    while (queued_ < wanted_.size() && wanted_[queued_].whole) ++queued_;
    if (queued_ >= wanted_.size()) return;
    auto coding = std::make_unique<Coding>();
    startCoding(queued_++, alphabet, *coding);
    {
      std::lock_guard lock(pool_->mutex);
      for (std::size_t k = 0; k < coding->parts.size(); ++k) pool_->jobs.emplace_back(coding.get(), k);
    }
    pool_->work.notify_all();
    coding_.push_back(std::move(coding));
  }
}

void IndexedReader::work(std::size_t slot) {
  Pool& pool = *pool_;
  for (;;) {
    std::pair<Coding*, std::size_t> job;
    {
      std::unique_lock lock(pool.mutex);
      pool.work.wait(lock, [&] { return pool.stop || !pool.jobs.empty() || !pool.spent.empty(); });
      if (pool.stop) return;
      if (pool.jobs.empty()) {
        // Codes no longer read, given back here (see fill()).
        Codes spent = std::move(pool.spent.back());
        pool.spent.pop_back();
        ++pool.givingBack;
        lock.unlock();
        spent = Codes{};
        lock.lock();
        if (--pool.givingBack == 0 && pool.spent.empty()) pool.done.notify_all();
        continue;
      }
      job = pool.jobs.front();
      pool.jobs.pop_front();
    }
    const bool ok = codePart(*job.first, job.second, reads_[slot]);
    bool last = false;
    {
      std::lock_guard lock(pool.mutex);
      if (!ok) job.first->ok = false;
      last = --job.first->left == 0;
    }
    if (last) pool.done.notify_all();
  }
}

bool IndexedReader::fill(Sequence& record) {
  const std::size_t at = at_++;
  record.length = static_cast<std::uint32_t>(input_->index().entries[wanted_[at].entry].length);
  // The records read in stretches are coded by a pool of threads, in file
  // order, a few records ahead of the one asked for: while one record's
  // pieces are cut and written, the next ones' letters are read and coded,
  // each record's shared out among the threads. Not for BGZF (its blocks
  // are inflated by the one reader that next() reads through too), nor on
  // one thread.
  if (!pooled_) pooled_ = threads_ > 1 && !input_->blocked() && pooledLetters();
  const bool pooled = *pooled_;
  if (pooled && !pool_) {
    reads_.resize(threads_ + 1);
    pool_ = std::make_unique<Pool>();
    queued_ = at;
    for (unsigned k = 0; k < threads_; ++k) pool_->threads.emplace_back(&IndexedReader::work, this, k);
  }
  // Waits until the threads are done with the first record queued.
  auto finishFront = [&] {
    Coding& coding = *coding_.front();
    std::unique_lock lock(pool_->mutex);
    pool_->done.wait(lock, [&] { return coding.left == 0; });
  };
  if (pooled) {
    queueAhead(record.alphabet);
    for (; !coding_.empty() && coding_.front()->at < at; coding_.pop_front()) finishFront();
  }
  bool coded = false, ok = false;
  if (pooled && !coding_.empty() && coding_.front()->at == at) {
    finishFront();
    Coding& coding = *coding_.front();
    // (Coded by the alphabet of the record before: a record of another is
    // coded again below.)
    if (coding.alphabet == record.alphabet) {
      record.codes = std::move(coding.codes);
      ok = coding.ok;
      coded = true;
    }
    coding_.pop_front();
  }
  if (!coded) {
    // Here, part after part.
    if (reads_.empty()) reads_.resize(1);
    Coding coding;
    startCoding(at, record.alphabet, coding);
    ok = true;
    for (std::size_t k = 0; ok && k < coding.parts.size(); ++k) ok = codePart(coding, k, reads_.back());
    record.codes = std::move(coding.codes);
  }
  // The run ends when the letters are not where the index says: the
  // threads stop first.
  if (!ok) {
    stopCoding();
    return false;
  }
  if (pooled) {
    // The reader keeps a share of each record's codes, and the pool gives
    // them back once nothing else holds them (neither the record nor a
    // piece cut from it): the pages of a chromosome's stretches cost about
    // a millisecond to give back to the kernel, which the next record's
    // pieces need not wait for.
    giveBackHeld();
    held_.push_back(record.codes);
    queueAhead(record.alphabet);
  }
  return ok;
}

bool IndexedReader::pooledLetters() const {
  // Threads pay for a run whose stretches hold two parts' letters at least
  // (see partsOf()); one region of a chromosome is coded where it is read.
  // Asked once, at the first record filled.
  const std::uint64_t enough = 2 * lettersPerPart();
  std::uint64_t letters = 0;
  for (std::size_t i = at_ - 1; i < wanted_.size() && letters < enough; ++i) {
    if (wanted_[i].whole) continue;
    const std::uint64_t length = input_->index().entries[wanted_[i].entry].length;
    for (const IndexPlan::Stretch& s : wanted_[i].stretches) letters += std::min(s.to, length) - std::min(s.from, length);
  }
  return letters >= enough;
}

std::vector<std::vector<IndexPlan::Stretch>> IndexedReader::partsOf(const std::vector<IndexPlan::Stretch>& stretches,
                                                                      std::uint64_t length) const {
  std::vector<IndexPlan::Stretch> cut;
  std::uint64_t letters = 0;
  for (const IndexPlan::Stretch& s : stretches) {
    const std::uint64_t from = std::min(s.from, length), to = std::min(s.to, length);
    if (from >= to) continue;
    cut.push_back({from, to});
    letters += to - from;
  }
  // A BGZF file's blocks are inflated by one reader; a plain file's
  // stretches are shared out by letters, lettersPerPart() at least in a
  // part, a stretch cut where a part ends.
  const std::uint64_t wanted =
      input_->blocked() ? 1 : std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads_, letters / lettersPerPart()));
  std::vector<std::vector<IndexPlan::Stretch>> parts(cut.empty() ? 0 : wanted);
  if (parts.empty()) return parts;
  std::uint64_t done = 0;
  std::size_t k = 0;
  for (IndexPlan::Stretch s : cut) {
    while (s.from < s.to) {
      const std::uint64_t end = k + 1 == parts.size() ? letters : letters / parts.size() * (k + 1);
      const std::uint64_t take = std::min(s.to - s.from, end - done);
      if (take > 0) parts[k].push_back({s.from, s.from + take});
      s.from += take;
      done += take;
      if (done == end && k + 1 < parts.size()) ++k;
    }
  }
  return parts;
}
