// An operand read through its .fai index (and, when it is BGZF, its .gzi):
// the bytes of a record, or a stretch of its letters, read where the index
// says they lie instead of by reading the file from its start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/alphabet.h"
#include "core/gzi.h"
#include "formats/plain/fai.h"

class IndexedInput {
 public:
  /// Opens path through path.fai (path.gzi as well for a BGZF file). None
  /// when there is no index, when path is compressed otherwise, and, after
  /// the warning "index PATH.fai does not match PATH; reading it through",
  /// when the index cannot be trusted: older than the file, not readable as
  /// an index, a name that repeats, a record that runs past the file's end,
  /// or a layout no plain line structure gives (a line end of more than
  /// two bytes).
  static std::unique_ptr<IndexedInput> open(const std::string& path);
  /// As open(), with only the records of `names` (and the record before
  /// each, where its bytes begin) taken from the index, found by their names
  /// alone (see scanFai()) with up to `threads` threads: the checks then
  /// hold for the records taken, the ones a run reads. A name that two lines
  /// give is a name that repeats; a name the index lacks is not taken.
  static std::unique_ptr<IndexedInput> open(const std::string& path, std::span<const std::string_view> names,
                                            unsigned threads);
  ~IndexedInput();
  IndexedInput(const IndexedInput&) = delete;
  IndexedInput& operator=(const IndexedInput&) = delete;

  const FaiIndex& index() const { return index_; }
  /// The entry of the record of that name, if the index has one.
  std::optional<std::size_t> find(std::string_view name) const;
  /// Of an input opened for a list of names, the entry of names[k], found
  /// without looking the name up; none when the index lacks it, and may be
  /// none when the list gave that name before k too.
  std::optional<std::size_t> entryOfName(std::size_t k) const;

  /// True when the line before entry's first letter is its header line
  /// (">NAME" or "@NAME", the name ending the line or followed by a blank)
  /// and the bytes where its sequence ends are a line end or the file's
  /// end: the check that the index still describes the file, made for every
  /// record a run reads before anything is written. Warns as open() does
  /// when it fails.
  bool matches(std::size_t entry);

  /// The bytes from the end of the record before entry (the file's start
  /// for the first) to the end of entry's record: its header line and
  /// sequence lines (and, for FASTQ, its '+' and quality lines), with any
  /// record the index leaves out in front. False on a read error.
  bool recordBytes(std::size_t entry, std::string& out);

  /// The bytes from the end of the record before entry (the file's start for
  /// the first) to entry's first letter: its header line, with whatever the
  /// index leaves out in front. False on a read error.
  bool headerBytes(std::size_t entry, std::string& out);

  /// The letters [from, to) of entry's sequence (to <= its length), line
  /// ends left out. False on a read error or when a byte that should be a
  /// letter is not one, or a line end is not where the index puts it.
  bool letters(std::size_t entry, std::uint64_t from, std::uint64_t to, std::string& out);

  /// Where the bytes of recordBytes(), headerBytes() and letters() lie in
  /// the uncompressed file: [first, second).
  using ByteRange = std::pair<std::uint64_t, std::uint64_t>;
  ByteRange recordRange(std::size_t entry) const;
  ByteRange headerRange(std::size_t entry) const;
  ByteRange letterRange(std::size_t entry, std::uint64_t from, std::uint64_t to) const;
  /// The ranges matches(entry) reads.
  std::vector<ByteRange> checkRanges(std::size_t entry) const;
  /// The ranges the reads to come will read, in that order (a later call
  /// replaces the plan): a plain file reads neighbouring ranges (less than
  /// 8 KiB apart, up to 512 KiB in all) with one read, then cuts the reads
  /// out of it; a BGZF file inflates their blocks ahead of the reads. The
  /// bytes read are the same as without.
  void readAhead(const std::vector<ByteRange>& ranges);

  /// A plain file's reads planned as readAhead() plans them, for a thread of
  /// its own: with its own Reads, threads may check records and read their
  /// bytes side by side (matchesWith(), recordBytesWith()). Not for BGZF.
  struct Reads {
    std::vector<ByteRange> spans;  // to read whole, in order
    std::size_t next = 0;          // the next one to look at
    std::uint64_t start = 0;       // of the span read last
    std::string bytes;             // its bytes
  };
  static void planReads(const std::vector<ByteRange>& ranges, Reads& reads);
  /// matches() without the warning, for reads of a thread's own.
  bool matchesWith(std::size_t entry, Reads& reads);
  bool recordBytesWith(std::size_t entry, std::string& out, Reads& reads);
  /// The letters [from, to) of entry's sequence coded by the alphabet into
  /// codes[0, to - from), with the checks of letters(), read through `reads`
  /// (a plan of planReads(); `scratch` holds bytes it does not cover): with
  /// reads and scratch of their own, threads may code the stretches of a
  /// plain file side by side (a BGZF file reads through its own blocks, on
  /// one thread only).
  bool encodeLetters(std::size_t entry, std::uint64_t from, std::uint64_t to, const Alphabet& alphabet,
                     std::uint8_t* codes, Reads& reads, std::string& scratch);
  /// Warns once that the index does not match its file.
  void warnMismatch();

  const std::string& path() const { return path_; }
  /// Whether the file is BGZF, and its size in uncompressed bytes.
  bool blocked() const { return bgzf_.has_value(); }
  /// Of a BGZF file, the blocks that hold data (0 for a plain file).
  std::size_t blocks() const { return bgzf_ ? bgzf_->blocks() : 0; }
  std::uint64_t size() const { return size_; }

 private:
  IndexedInput() = default;
  static std::unique_ptr<IndexedInput> openIndexed(const std::string& path, std::span<const std::string_view>* names,
                                                   unsigned threads);
  bool read(std::uint64_t offset, std::size_t n, std::string& out) { return read(offset, n, out, reads_); }
  bool read(std::uint64_t offset, std::size_t n, std::string& out, Reads& reads);
  // Whether the n bytes at offset lie in reads.bytes, after reading the span
  // of the plan that holds them when they do not yet (a plain file).
  bool inPlan(std::uint64_t offset, std::size_t n, Reads& reads);
  bool readApart(std::uint64_t offset, std::size_t n, std::string& out);
  // The n bytes at offset where they lie: in the plan's span, else read
  // into scratch. Null on a read error.
  const char* view(std::uint64_t offset, std::size_t n, std::string& scratch, Reads& reads);
  // Hands each line's run of the letters [from, to) to take(bytes, n), in
  // order, after the checks letters() makes.
  template <class Take>
  bool eachLineOfLetters(std::size_t entry, std::uint64_t from, std::uint64_t to, Reads& reads, std::string& scratch,
                         Take&& take);
  std::uint64_t sequenceEnd(const FaiEntry& e) const;
  std::uint64_t recordEnd(std::size_t entry) const;

  std::string path_;
  FaiIndex index_;
  static constexpr std::uint32_t kNoEntry = UINT32_MAX;
  mutable FaiNames byName_;
  mutable bool namesMade_ = true;         // byName_ holds the names of index_
  std::vector<std::uint32_t> entryOfName_;  // see entryOfName()
  std::vector<std::uint64_t> before_;  // of each entry: where the record before it ends (0: none)
  int fd_ = -1;                     // a plain file
  std::optional<BgzfReader> bgzf_;  // a BGZF file
  std::uint64_t size_ = 0;          // uncompressed bytes
  Reads reads_;  // a plain file's plan of readAhead()
  bool warned_ = false;
};
