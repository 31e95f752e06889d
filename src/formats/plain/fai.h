// The FASTA/FASTQ index (.fai) that samtools faidx writes and reads: one line
// per record, NAME LENGTH OFFSET LINEBASES LINEWIDTH (and QUALOFFSET for
// FASTQ), tab-separated. Position p (0-based) of a record lies at byte
// OFFSET + p / LINEBASES * LINEWIDTH + p % LINEBASES of the uncompressed file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum class FaiKind { unknown, fasta, fastq };

struct FaiEntry {
  std::string name;
  std::uint64_t length = 0;      // letters of the sequence
  std::uint64_t offset = 0;      // byte of its first letter
  std::uint32_t lineBases = 0;   // letters of a full line
  std::uint32_t lineWidth = 0;   // bytes of a full line, line end included
  std::uint64_t qualOffset = 0;  // FASTQ: byte of its first quality
};

struct FaiIndex {
  FaiKind kind = FaiKind::unknown;
  std::vector<FaiEntry> entries;
};

/// Why a file cannot be indexed, and on which line (1-based) that was seen.
struct FaiError {
  std::uint64_t line = 0;
  std::string message;
};

/// Builds the index of a file fed to it in pieces of any size, by the rules
/// samtools faidx applies (an index it would write is written byte for byte
/// the same): LINEBASES counts the printable bytes of a record's first line,
/// LINEWIDTH all its bytes with the line end; every line but the last of a
/// record must have that width; a record between two others that has no
/// sequence line is left out, while one at the end of the file, or an empty
/// file, cannot be indexed. Unlike samtools, a name given to two records is
/// refused: a region could not say which one it means.
class FaiBuilder {
 public:
  /// Feeds the next bytes of the file. Returns false once the file is found
  /// not to be indexable (error() then says why); later calls do nothing.
  bool feed(std::span<const char> bytes);
  /// After the last byte: the index, or none with error() set.
  std::optional<FaiIndex> finish();
  const std::optional<FaiError>& error() const { return error_; }

 private:
  enum class State { outside, sequence, sequenceEnd, quality };
  void carry(const char* p, std::size_t n);
  void line(const char* p, std::size_t n, std::uint64_t printable, bool endsFile);
  void nameLine(const char* p, std::size_t n, bool endsFile);
  void sequenceLine(std::size_t n, std::uint64_t bases);
  void qualityLine(std::size_t n, std::uint64_t printable);
  void insert();
  void failAt(std::string message);

  FaiIndex index_;
  std::unordered_set<std::string> names_;
  std::optional<FaiError> error_;
  State state_ = State::outside;
  std::string carry_;          // a line begun in an earlier piece (see carry())
  std::size_t carryLength_ = 0;
  std::uint64_t carryPrintable_ = 0;
  bool carryText_ = false;
  std::uint64_t lineStart_ = 0;
  std::uint64_t lineNumber_ = 0;
  std::uint64_t headerLine_ = 0;  // of the record being read
  bool done_ = false;          // the record has all its sequence (FASTA) or qualities (FASTQ)
  std::string name_;
  std::uint64_t sequenceOffset_ = 0, qualOffset_ = 0;
  std::uint64_t sequenceLength_ = 0, qualLength_ = 0;
  std::uint64_t lineWidth_ = 0, lineBases_ = 0;
};

/// The entries of an index by name: a flat table of their positions, with
/// no allocation per name (an index of a million reads is looked up in a
/// table of a few megabytes).
class FaiNames {
 public:
  /// The table of index's names; none when a name repeats.
  static std::optional<FaiNames> of(const FaiIndex& index);
  /// The entry of index (the one the table was made of) of that name.
  std::optional<std::size_t> find(const FaiIndex& index, std::string_view name) const;

 private:
  // Each slot: the upper half of the name's hash, and its entry + 1 (0: empty).
  std::vector<std::uint64_t> slots_;
};

/// The index as samtools writes it.
std::string formatFai(const FaiIndex& index);

/// Reads an index written by samtools or formatFai(): none when a line does
/// not have the columns of kind (FASTQ: six), a number is not one, or a name
/// repeats. names, when given, receives the table of its names (made anyway
/// to find a name that repeats).
std::optional<FaiIndex> parseFai(std::string_view text, FaiKind kind, FaiNames* names = nullptr);

/// One line of an index (its line end left out) as parseFai() reads it;
/// none where parseFai() refuses the line.
std::optional<FaiEntry> parseFaiLine(std::string_view line, FaiKind kind);

/// A line of an index text that names a wanted record: where it starts,
/// where the line before it starts (kNoLine for the first line), and which
/// of the wanted names it gives.
struct FaiLine {
  static constexpr std::size_t kNoLine = SIZE_MAX;
  std::size_t start = 0;
  std::size_t previous = kNoLine;
  std::uint32_t name = 0;
};

/// The lines of an index text whose NAME column (the bytes before the line's
/// first TAB; a line without one has none) is one of `names`, compared whole,
/// in the order of the text; a name two lines give is found on both. Only
/// the names are looked at: nothing of a line is checked, so an index of a
/// million reads is searched for a few in the time its text takes to read.
/// Up to `threads` threads share a large text.
std::vector<FaiLine> scanFai(std::string_view text, std::span<const std::string_view> names, unsigned threads);

/// The names scanFai() looks for, by a hash of their own: a table of slots
/// and a bit set small enough to stay in the cache, which turns most names
/// that are not wanted away before the table is looked at. A name given
/// twice is found as its first.
class FaiNameTable {
 public:
  explicit FaiNameTable(std::span<const std::string_view> names);
  /// The number of the name in the list, or none.
  std::optional<std::uint32_t> find(std::string_view name) const;

  /// find() in steps, for a scan that looks up many names at once and
  /// fetches the memory of each step ahead of it: the name's hash; whether
  /// the bit set lets it through (most names not wanted stop there); then
  /// the look-up proper, find() with the hash known.
  static std::uint64_t hashOf(std::string_view name);
  bool mayHold(std::uint64_t hash) const {
    const std::size_t bit = (hash >> 20) & bitMask_;
    return (bits_[bit >> 6] >> (bit & 63) & 1) != 0;
  }
  void prefetchBits(std::uint64_t hash) const { __builtin_prefetch(&bits_[((hash >> 20) & bitMask_) >> 6]); }
  void prefetchSlot(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  std::optional<std::uint32_t> find(std::string_view name, std::uint64_t hash) const;

 private:
  std::span<const std::string_view> names_;
  std::vector<std::uint64_t> slots_;  // upper half of the hash, number + 1 (0: empty)
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> bits_;
  std::size_t bitMask_ = 0;
};

/// scanFai() of the lines that start in [from, to) of text, from at the
/// start of a line; previous: the start of the line before it (kNoLine for
/// none). Every line that starts there must end in text (with its LF or
/// with text); the lines found are appended to hits.
void scanFaiLines(std::string_view text, std::size_t from, std::size_t to, std::size_t previous,
                  const FaiNameTable& table, std::vector<FaiLine>& hits);
