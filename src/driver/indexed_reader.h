// Reading a run's records through the operands' .fai indexes: when every
// piece of a run comes from its regions (or the run takes whole records by a
// list of names), only the records the run names are read, and of a long
// record only the stretches its regions need. The records come out as the
// streaming reader gives them, in file order; nothing after the reader can
// tell which way they were read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/sequence.h"
#include "driver/indexed_input.h"
#include "driver/options.h"
#include "ops/record_filter.h"
#include "ops/regions.h"

/// What a run needs of the records: each need is met by any one of its
/// names (a region whose text is also a record name has two), and each name
/// comes with the stretches of letters wanted from it.
struct IndexPlan {
  struct Stretch {
    std::uint64_t from = 0;
    std::uint64_t to = UINT64_MAX;  // UINT64_MAX: to the record's end
  };
  std::vector<std::vector<std::string>> needs;
  std::unordered_map<std::string, std::vector<Stretch>> stretches;
  /// Every name of the list is needed too: whole (wholeRecords), or read
  /// with none of its letters. Not copied: a list may hold millions.
  const NameSet* names = nullptr;
  bool wholeRecords = false;
  /// The threads that may share finding the names in an index.
  unsigned threads = 1;
};

/// The plan of a run that can be served through indexes: all its pieces come
/// from -r, --regions and --bed (with or without --names and the length
/// bounds), or it is -w with --names, and it neither removes gaps, reads
/// --gff, nor shards. None for every other run, which streams.
/// `names`: the names of --names, when given.
std::optional<IndexPlan> indexPlan(const Options& options, const RegionList& regions, const NameSet* names);

/// The pieces of an operand read through its index, one after another: the
/// bytes a reader reads records from, and where a long record is read in
/// stretches, what to fill its letters with.
class IndexedReader {
 public:
  /// Opens path through its index for the plan, for the readers the run may
  /// read it with: FASTA, FASTQ, or either (when the format is found from
  /// the content: a file an index fits starts as the index says). None (the operand then streams) when the file has no
  /// index, when the index does not match the file (after the warning
  /// IndexedInput gives), when it lacks a record the plan needs (a name it
  /// does not list might be a record it leaves out), and when reading so
  /// many records or stretches one by one would cost more than reading the
  /// file through.
  enum class Kind { fasta, fastq, either };
  static std::unique_ptr<IndexedReader> open(const std::string& path, const IndexPlan& plan, Kind kind);
  /// Whether the file is FASTQ (else FASTA).
  bool fastq() const;

  /// The next bytes to read records from: a record's bytes with whatever
  /// the index leaves out before it (and, joined to them, those of up to 15
  /// records read after it whose bytes begin with their header lines:
  /// nothing but records the run leaves out lies between them in the file,
  /// so a reader reads them as it reads the file); or, for a long record read in
  /// stretches, its header line only, after which fill() gives the last
  /// record read from them its letters. None after the last. Ends the run
  /// with status 2 when the bytes cannot be read (a damaged BGZF block, a
  /// file cut short since it was checked).
  struct Chunk {
    std::string bytes;
    bool stretched = false;
  };
  std::optional<Chunk> next();

  /// Gives `record` (read from a stretched chunk's header) the length of its
  /// record and the letters of its stretches, coded by its alphabet; the
  /// rest of its codes is never read. False when the letters are not where
  /// the index says. The records after it may be coded meanwhile by up to
  /// the plan's threads (a plain file whose stretches hold enough letters);
  /// each record's codes are still its own, and the same as on one thread.
  bool fill(Sequence& record);

  ~IndexedReader();
  IndexedReader(const IndexedReader&) = delete;
  IndexedReader& operator=(const IndexedReader&) = delete;

 private:
  IndexedReader() = default;
  struct Wanted {
    std::size_t entry;
    std::vector<IndexPlan::Stretch> stretches;
    bool whole = true;  // read whole; else its header and its stretches only
    // Where its bytes are in kept_[keptPart], read with its checks (kept <
    // 0: not kept).
    std::int64_t kept = -1;
    std::size_t keptSize = 0;
    std::size_t keptPart = 0;
    // Its bytes begin with its header line (nothing of another record, no
    // stray line, before it): read after the record kept before it, it
    // reads as it does alone.
    bool startsAtHeader = false;
  };
  bool readsOn(std::size_t k) const;
  static bool worthIt(const IndexedInput& input, const std::vector<Wanted>& wanted, unsigned threads);
  /// The stretches, cut to a record of `length` letters, shared out among
  /// the threads that code them (see fill()): none when no letter is read.
  std::vector<std::vector<IndexPlan::Stretch>> partsOf(const std::vector<IndexPlan::Stretch>& stretches,
                                                       std::uint64_t length) const;
  // The reads of a part of a record's stretches, kept for the next record.
  struct PartReads {
    IndexedInput::Reads reads;
    std::string scratch;
  };

  void prefetchNames(std::size_t from, std::size_t to) const;

  std::unique_ptr<IndexedInput> input_;
  const NameSet* names_ = nullptr;  // the list the records read will be looked up in
  std::vector<Wanted> wanted_;
  std::vector<std::string> kept_;
  std::size_t at_ = 0;
  unsigned threads_ = 1;
  std::vector<PartReads> reads_;
  // A record read in stretches, being coded: the parts of its stretches
  // (see partsOf()), each coded by one thread.
  struct Coding {
    std::size_t at = 0;  // its place in wanted_
    const Alphabet* alphabet = nullptr;
    Codes codes;
    std::uint8_t* out = nullptr;  // codes.data(), taken where the codes were made
    std::vector<std::vector<IndexPlan::Stretch>> parts;
    std::size_t left = 0;  // parts not yet coded (under the pool's mutex)
    bool ok = true;        // no part failed (under the pool's mutex)
  };
  // The threads that code the parts, in the order queued.
  struct Pool {
    std::mutex mutex;
    std::condition_variable work, done;
    std::deque<std::pair<Coding*, std::size_t>> jobs;
    std::vector<Codes> spent;    // to give back when no part waits
    std::size_t givingBack = 0;  // codes of spent being given back now
    bool stop = false;
    std::vector<std::thread> threads;
  };
  /// Whether the stretches of the records from the one being filled on
  /// are worth coding on threads.
  bool pooledLetters() const;
  /// Gives coding wanted_[at]'s codes array and parts.
  void startCoding(std::size_t at, const Alphabet* alphabet, Coding& coding) const;
  /// Codes part k of coding with reads of its own; false as fill().
  bool codePart(const Coding& coding, std::size_t k, PartReads& reads);
  /// Queues the records after those queued, up to a few ahead.
  void queueAhead(const Alphabet* alphabet);
  /// A thread of the pool, reading with reads_[slot].
  void work(std::size_t slot);
  /// Hands the codes of held_ that nothing else holds to the pool.
  void giveBackHeld();
  /// Stops the pool's threads, the parts not yet begun left undone.
  void stopCoding();
  std::deque<std::unique_ptr<Coding>> coding_;  // queued, in file order
  std::size_t queued_ = 0;                      // wanted_ before it are queued or done
  std::unique_ptr<Pool> pool_;
  std::optional<bool> pooled_;  // whether the pool codes; none until the first fill()
  std::vector<Codes> held_;     // codes of records filled before, kept for the pool to give back
};
