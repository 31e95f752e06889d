// Opening the operands and reading their records one at a time with the
// reader of the input format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/char_reader.h"
#include "core/sequence.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/record_blocks.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/gff3.h"

/// True when the format name selects a reader.
bool isInputFormat(std::string_view format);
/// Every name that selects a reader, in table order.
std::vector<std::string_view> inputFormatNames();

/// Whether annotated records get the assignment line drawn from their
/// features. On a chromosome the line is as large as its codes, so a run that
/// neither searches nor writes it leaves it undrawn.
enum class Painting { drawn, skipped };

/// The records of a run, in the order of the operands. Every operand is
/// opened when the stream is made, so one that cannot be opened ends the
/// process ("Cannot open", status 2) before anything is written. A read
/// failure found later ends it with "Cannot read", status 2.
///
/// Each record comes out as the reader left it plus the format's follow-up:
/// annotated records are painted once, raw and free records are numbered
/// across all operands. A tab or raw record of no positions that ends its
/// input is no record.
class RecordStream {
 public:
  /// Operands ("" or "-": standard input; compressed ones are decoded, see
  /// Source). No operands: standard input. Format "auto" (any case): each
  /// operand is read in the format its first plain bytes show (see
  /// formatOfStart), found when its turn comes; with a shard, from the
  /// file's start before anything is read.
  ///
  /// With a shard, only the records that begin in that shard of each operand
  /// are read; an operand that is not a plain file (see Source::plainFile)
  /// ends the process with "--shard needs a plain file: NAME", status 1, and
  /// so does a format that cannot be split.
  RecordStream(const std::vector<std::string>& operands, std::string_view format,
               const Alphabet& alphabet, FeatureKeyTable& keys,
               std::optional<Shard> shard = std::nullopt);
  /// One input already in memory or open (tests, fuzzing); not owned.
  RecordStream(CharReader& in, std::string_view format, const Alphabet& alphabet,
               FeatureKeyTable& keys);
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  /// Reads the next record into `record` (replacing what it held); false
  /// after the last one.
  bool next(Sequence& record);

  /// From now on every record whose name the annotation holds features for
  /// receives them (after the features of its own file) and is painted,
  /// whatever its format. The annotation must outlive the stream.
  void attach(Gff3Annotation& annotation);

  /// From now on an operand that is a FASTA or FASTQ file with a .fai (and a
  /// .gzi when it is BGZF) beside it that matches it is read through the
  /// index: only the records the plan needs (see IndexedReader). Other
  /// operands stream. The plan must outlive the stream.
  void readThroughIndexes(const struct IndexPlan& plan) { plan_ = &plan; }

  /// Before the first record: from now on the operands read as FASTA, FASTQ
  /// or tab are cut into blocks of whole records (of about `blockBytes`
  /// bytes, the first ones smaller) by cutBlock, for readers on other
  /// threads; next() then reads only the operands that cutBlock leaves to
  /// it, and says false at the end of each. Nothing changes for a run whose
  /// operands name standard input twice, with an annotation attached, a
  /// shard or indexes.
  void readInBlocks(std::size_t blockBytes);
  /// The next block of the operand at hand (starting the next operand
  /// first where one has ended), its messages into `said`: see BlockCut. A
  /// failure (an operand that is not text, ...) is stored in `said`, with
  /// BlockCut::end.
  BlockCut cutBlock(RecordBlock& block, MessageSink& said);
  /// Before a fault the reader of a block of operand k found ends the run:
  /// a damaged compressed operand ends it as such ("Cannot read", status 2).
  void refuseUnsound(std::size_t k);

  /// Whether the records read from now on are painted (drawn unless told).
  void setPainting(Painting painting) { painting_ = painting; }

  /// How much of the operands has been read; the total where every
  /// operand's size is known.
  InputPosition position() const;

  /// The operands, by index in the order given (standard input alone when
  /// none was): how many, each one's name ("-" for standard input) and the
  /// name of the format it is read as, as the format table spells it.
  std::size_t operandCount() const { return operands_.size(); }
  const std::string& operandName(std::size_t k) const;
  std::string_view operandFormat(std::size_t k) const;
  /// The index of the operand the record given last by next() came from.
  std::size_t operandOfLast() const { return last_; }

  struct Operand;

 private:
  void chooseReader(std::string_view format);
  // Sets operand.format from its first plain bytes (see formatOfStart): the
  // stream's when it has been started, the file's own start otherwise.
  void findFormat(Operand& operand);
  bool readFromCurrent(Sequence& record);
  void refuseBinary(Operand& operand) const;
  bool readIndexed(Operand& operand, Sequence& record);
  bool startNextOperand();
  void finishCurrent();

  std::vector<std::unique_ptr<Operand>> operands_;
  std::size_t current_ = 0;  // index of the operand being read; operands_.size() at the end
  bool started_ = false;     // the current operand has been started
  // The current operand's reader: the one -I names, or the one its first
  // bytes call for (fromContent_).
  const struct ReaderEntry* reader_ = nullptr;  // null: an unknown format, which reads nothing
  std::string_view readerName_;                  // the name that selected it, as the table spells it
  bool fromContent_ = false;                     // no -I (or -I auto)
  const Alphabet& alphabet_;
  FeatureKeyTable& keys_;
  Gff3Annotation* annotation_ = nullptr;  // --gff: features attached by record name
  Painting painting_ = Painting::drawn;
  std::optional<Shard> shard_;
  const struct IndexPlan* plan_ = nullptr;  // records read through indexes where they can be
  std::string formatName_;
  std::uint64_t number_ = 0;               // raw and free records numbered across operands
  std::vector<Sequence> pending_;          // trailing records of no positions, see next()
  std::vector<Sequence> ready_;            // records released from pending_, oldest last
  std::vector<std::size_t> pendingFrom_;   // the operand of each record of pending_
  std::vector<std::size_t> readyFrom_;     // and of ready_
  std::size_t blockBytes_ = 0;             // readInBlocks: the size of a block; 0: records only
  bool recordsOnlyGiven_ = false;          // cutBlock without blocks said BlockCut::records once
  BlockCut cutFromCurrent(RecordBlock& block, MessageSink& said);
  std::size_t last_ = 0;                   // the operand of the record given last
};

/// Reads a GFF3 file (--gff; "-" is standard input, compressed names go
/// through their decompressor) into the annotation, up to its "##FASTA".
/// A file that cannot be opened or read ends the process with status 2. Its
/// lines are parsed on `threads` threads (see readGff3Annotation).
void readAnnotation(const std::string& file, Gff3Annotation& annotation, FeatureKeyTable& keys, int threads = 1);
