// The parallel stage: records cut on several threads, written in input order.
//
// The calling thread reads numbered batches of whole records, or, where the
// input can be cut so, cuts blocks of the input's bytes at record borders
// (see driver/record_blocks.h) without reading them. Each of the workers
// takes a batch, reads a block's records with the format's reader, and cuts
// its records one at a time, as the one-thread engine does, writing the
// pieces of each record into the batch's own output and catching the
// record's messages. Batch k is emitted (for every record: the reader's
// messages, the cutting's messages, its output) only after batch k-1, by the
// worker that holds the writing turn (one at a time), so standard output and
// standard error get the bytes of the one-thread run. At most a few batches per worker are in flight, and
// their records at most about 64 Mi positions, so memory stays flat however
// long the input.
//
// A failure (fail() while reading or cutting) is carried to the writer as
// data: the batches before it and the records before it in its batch are
// written, then the process ends on the calling thread with that failure, so
// what was written is a prefix of the one-thread output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/char_writer.h"
#include "core/diag.h"
#include "core/sequence.h"
#include "driver/record_blocks.h"

/// Cuts one record (a set holding only it) and writes its pieces; one per
/// worker, used on that worker's thread only.
using RecordCutter = std::function<void(SequenceSet& record)>;

struct ParallelStage {
  std::uint32_t workers = 2;
  /// Reads the next record into `record` (replacing what it held); false
  /// after the last. Called on the calling thread only.
  std::function<bool(Sequence& record)> next;
  /// Makes a worker's cutter, on the worker's thread, writing to `out`.
  std::function<RecordCutter(CharWriter& out)> makeCutter;
  std::size_t recordsPerBatch = 1024;        // the first batches hold 1, 2, 4, ... of them
  std::uint64_t positionsPerBatch = 1 << 20;  // a batch ends after this many positions
  /// A record read by next() of at least this many positions (a
  /// chromosome) is not handed to a worker: once every batch before it is
  /// written, the calling thread cuts it straight into the output, as the
  /// one-thread loop does (its search may still run on the idle threads), so
  /// its pieces are never held in memory whole, nor its room made anew.
  std::uint64_t directPositions = std::uint64_t{4} << 20;

  /// When set, asked for each batch on the calling thread first: cuts the
  /// next block into `block`, its messages (those before the block's
  /// records) into `said`. BlockCut::records: the input at hand is read
  /// with next(), which then says false at its end (not the run's end), and
  /// cutBlock is asked again; BlockCut::end: the run's end.
  std::function<BlockCut(RecordBlock& block, MessageSink& said)> cutBlock{};
  /// Called on the calling thread before the run ends with the fault a
  /// reader found in a block of operand k: the stream checks first that the
  /// operand was read soundly (and ends the run otherwise).
  std::function<void(std::size_t operand)> beforeReaderFault{};
};

/// One batch as the writer takes it: for every record, the reader's messages
/// before it, the cutting's messages and its output.
struct BatchRecord {
  MessageSink read;           // what reading the record said
  MessageSink cut;            // what cutting it said
  std::size_t outputEnd = 0;  // its output ends here in the batch's output
};
struct CutBatch {
  MessageSink before;                // what cutting a block said before its records
  std::vector<BatchRecord> records;  // the first `count` are this batch's
  std::size_t count = 0;             // records read (and cut, unless one failed)
  MessageSink afterLast;             // what reading said after the last record (the end, or a failure)
  std::string output;
  std::optional<std::size_t> readerFault;  // the batch's failure is a reader's fault in this operand
};

/// How emitting a batch ended.
enum class Emitted { whole, failed, outputFailed };

/// Writes a batch's messages and output in the one-thread order: stops at
/// a failure (Emitted::failed, `failure` set) after the output and messages
/// before it, or after a record once `out` has failed (Emitted::outputFailed).
Emitted emitBatch(CutBatch& batch, CharWriter& out, MessageSink::Failure& failure);

/// Runs every record of `stage.next` through the workers and writes the
/// pieces to `out` in input order. Returns at the end of the input, or early
/// once `out` has failed (as the one-thread loop stops); a failure ends the
/// process with fail() on the calling thread, after the output before it.
void runParallel(const ParallelStage& stage, CharWriter& out);
