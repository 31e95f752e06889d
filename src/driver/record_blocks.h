// Blocks of whole records: the reading thread cuts an operand's bytes at
// record borders with a light scan (no parsing), and a worker reads each
// block with the format's own reader, as the operand's stream would have
// been read. Only formats whose borders a scan finds surely are cut so:
// FASTA, FASTQ, tab, PIR, NBRF, SSA, raw, free and how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/diag.h"
#include "core/sequence.h"
#include "formats/annotated/gff3.h"
#include "formats/plain/fastq.h"

struct ReaderEntry;

/// How the borders of a format's records are found.
enum class BlockRule {
  fasta,  // before a '>' that starts a line, past the operand's first '>' (FASTA and SSA)
  fastq,  // after the last quality line of a record (a line walk: header, sequence lines, '+', quality lines)
  tab,    // after a line end (LF or CR)
  pir,    // before the first '>' after a record's '*' and the byte after it
  nbrf,   // before a '>' after a header line, in the letters or after the line of their '*'
  raw,    // after a line end (LF)
  free,   // before the first byte that is no layout after a blank line
  how,    // before the first byte that is no layout after a record's lines (a line walk: header, symbol and assignment lines by its count)
};

/// The rule for a reader, none for one whose records are not cut into blocks.
std::optional<BlockRule> blockRuleOf(const ReaderEntry* reader);

/// What the scan for borders keeps between the parts of an operand it is
/// given: it is fed the operand's bytes in order, from the start.
struct BorderScan {
  BlockRule rule = BlockRule::tab;
  bool headerSeen = false;  // FASTA: the operand's first '>' (its first record) was met
  enum class Fastq { header, sequence, quality };
  Fastq state = Fastq::header;  // FASTQ: the part of a record the next line belongs to
  std::uint64_t length = 0;     // FASTQ: positions of the record's sequence lines
  std::uint64_t quality = 0;    // FASTQ: quality characters so far
  std::uint64_t lines = 0;      // FASTQ and raw: line ends scanned; free: borders found
  // PIR and NBRF: the part of a record the byte at `scanned` belongs to.
  enum class Marked { leadIn, header, afterHeader, title, letters, afterStar, starLine, between };
  Marked part = Marked::leadIn;
  // how: the part of a record the line at `scanned` belongs to, and the
  // characters its header promised that the lines of the part still owe.
  enum class Counted { leadIn, between, header, symbols, assignment };
  Counted counted = Counted::leadIn;
  std::uint32_t promised = 0;
  std::uint64_t owed = 0;
};

/// A place a block may end: before byte `at` of the bytes scanned, after
/// `lines` line ends of the operand (FASTQ), or `lines` records (raw and
/// free, whose records are numbered); 0 for the other rules.
struct Border {
  std::size_t at = 0;
  std::uint64_t lines = 0;
};

/// Scans bytes[scanned, size) (`scanned` is where the last scan of the same
/// bytes stopped, moved on to where this one stopped; FASTQ scans whole
/// lines only) and returns the last border in it past byte 0, if any.
/// Borders are a subset of the places the format's reader starts a record,
/// so a block from one border to the next reads as the records between.
/// Where a FASTQ record is malformed in a way the walk sees (a header line
/// that does not begin with '@', a sequence line that does, quality longer
/// than the sequence) the border is put after that line: the reader stops
/// with its fault in the block before it.
std::optional<Border> scanBorders(BorderScan& scan, std::string_view bytes, std::size_t& scanned);

/// About how many records `bytes` holds (the progress line's count): line
/// ends (tab, raw), '>' marks (FASTA, SSA, PIR, NBRF), a quarter of the line
/// ends (FASTQ), half of them (free), a fifth (how: a header, two lines of
/// symbols and two of assignment, as a rule).
std::uint64_t recordsAbout(BlockRule rule, std::string_view bytes);

/// The records of an operand's last block, `bytes`, for the rules whose
/// records are numbered (raw and free), once the scan was fed every byte of
/// the operand; `records` is the count before the block.
std::uint64_t recordsOfLastBlock(const BorderScan& scan, std::string_view bytes, std::uint64_t records);

/// What the end of an operand read in blocks says, once its last block has
/// been read: the check of the whole stream, then (when that is sound) the
/// warning that the operand looks like another format.
struct OperandEnd {
  std::optional<MessageSink::Failure> failure;  // the stream was not sound (as fail() was given it)
  std::string name;                             // the operand as given
  std::string firstLine;                        // its first line with text
  bool fromContent = false;                     // its format was found from its start
};

/// Whole records of one operand, and what their reader needs to read them as
/// the operand's stream would.
struct RecordBlock {
  std::string bytes;                     // a free first byte (room for the reader's push-back), then the records
  std::size_t operand = 0;               // index of the operand in the run
  const ReaderEntry* reader = nullptr;
  std::string_view readerName;           // as the format table spells it
  const Alphabet* alphabet = nullptr;
  std::string source;                    // the operand as messages show it
  std::uint64_t line = 0;                // lines of the operand before the block (FASTQ)
  std::uint64_t numbered = 0;            // records of the run numbered before the block (raw, free)
  FastqLines fastqLines = FastqLines::any;
  bool first = false;                    // the operand's first block: no record was read before it
  bool decoded = false;                  // the operand is a decoded stream
  std::optional<OperandEnd> end;         // the block ends the operand
};

/// What the reading thread does next.
enum class BlockCut {
  block,    // a block was cut
  records,  // the operand at hand is read record by record (RecordStream::next)
  end,      // no operand is left, or the run ends at a failure
};

/// Reads the records of a block on a worker, with the rules the stream
/// applies to each record (see RecordStream): a tab record of no positions
/// that ends the block is no record; in the operand's last block, a record
/// that ran to the end of the operand (or the last one of a decoded stream)
/// is given only once the operand's check was sound. Messages and failures
/// go through core/diag.h (fail() stores them where the worker's messages
/// are diverted).
class BlockRecords {
 public:
  /// Reads the block's bytes in place; they are the block's again once the
  /// reading ends.
  explicit BlockRecords(RecordBlock& block);
  ~BlockRecords();
  BlockRecords(const BlockRecords&) = delete;
  BlockRecords& operator=(const BlockRecords&) = delete;

  /// Reads the next record into `record`; false after the block's last. A
  /// malformed record ends the run (fail(), status 2, readerFault() true).
  bool next(Sequence& record);
  /// After next() said false: what the operand's end says, if the block ends it.
  void finish();
  /// The failure of next() was the reader's own fault in the record, which
  /// the stream reports only after checking that the operand was read soundly.
  bool readerFault() const { return readerFault_; }

 private:
  void applyEnd();

  RecordBlock& block_;
  CharReader in_;
  FastqContext fastq_;
  Gff3Input gff3_;
  bool gave_ = false;        // a record of the block was given
  std::uint64_t given_ = 0;  // records of the block given
  bool ended_ = false;       // the reader met the operand's end
  bool endApplied_ = false;  // the operand's check was told
  bool readerFault_ = false;
  bool released_ = false;    // the bytes went back to the block before the reading ended
};
