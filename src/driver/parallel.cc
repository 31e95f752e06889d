#include "driver/parallel.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace {

// More workers than this only wait for one another.
constexpr std::uint32_t kMostWorkers = 256;
// Records in flight, in positions: once the batches between the reader and
// the writer hold this many, the reader waits for the writer (one record
// longer than this is still read, on its own).
constexpr std::uint64_t kPositionsInFlight = std::uint64_t{64} << 20;
// Bytes of blocks in flight, where the input is cut into blocks: each takes
// about as much again for its output; a few per worker (the blocks are
// 256 KiB) keep the memory of a run on eight threads within some 30 MiB,
// and one block of a long record is let through alone.
constexpr std::uint64_t kBlockBytesInFlight = std::uint64_t{16} << 20;
// Batches in flight per worker: enough that no worker waits for the reader
// while the writer waits for a slow batch.
constexpr std::size_t kBatchesPerWorker = 4;
// Allocations from this size on are mapped on their own, and given back to
// the system when freed (see runParallel).
constexpr std::size_t kMapped = std::size_t{4} << 20;
// Room a recycled batch keeps: a record or an output larger than this (a
// chromosome) is given back, so a genome does not stay in every batch.
constexpr std::size_t kKeptRoom = std::size_t{4} << 20;
// Records' messages a recycled batch keeps room for (a block of tiny records
// holds many).
constexpr std::size_t kKeptRecords = std::size_t{1} << 16;

void clearSink(MessageSink& sink) {
  sink.text.clear();
  sink.failure.reset();
}

// A batch from the reader to the writer.
struct Slot {
  std::uint64_t number = 0;
  // A set of one record each, as the cutting takes them: the first cut.count
  // are the batch's, the rest is room for the next batch.
  std::vector<SequenceSet> records;
  CutBatch cut;
  std::uint64_t positions = 0;
  bool isBlock = false;  // the batch is a block of bytes, its records read by the worker
  RecordBlock block;
};

struct Engine {
  const ParallelStage& stage;
  CharWriter& out;
  std::size_t mostInFlight;

  std::mutex mutex{};
  std::condition_variable workReady{};  // a batch to cut, or the reader is done
  std::condition_variable roomReady{};  // `written` reached `wakeReaderAt`, or stopping
  std::deque<Slot*> work{};
  std::map<std::uint64_t, Slot*> done{};
  std::vector<std::unique_ptr<Slot>> slots{};
  std::vector<Slot*> spare{};
  int filled = 0;               // batches the reader has filled (its own count)
  std::uint64_t handedOut = 0;  // batches numbered so far
  std::uint64_t written = 0;    // batches the writer is through with
  // The reader's thread sleeps until `written` reaches this (the most while it is awake).
  std::uint64_t wakeReaderAt = UINT64_MAX;
  std::uint64_t positionsInFlight = 0;
  bool closed = false;    // the reader has handed out its last batch
  bool stopping = false;  // the writer met a failure or failed output: the rest is dropped
  bool writing = false;   // a worker holds the writing turn (see writeDone)
  std::optional<MessageSink::Failure> failure{};
  std::optional<std::size_t> faultOperand{};  // the failure is a reader's fault in this operand
  bool recordsNow = false;  // the reader's own thread reads the input at hand record by record
  // A long record read last, to be cut on the calling thread (see
  // ParallelStage::directPositions): in its slot, where it was read first
  // in its batch, or else in `directSet`; with what reading it said.
  SequenceSet* direct = nullptr;
  Slot* directSlot = nullptr;  // the slot `direct` lies in, if any
  SequenceSet directSet{};
  MessageSink directRead{};
  std::optional<RecordCutter> directCut{};

  // The reader's side. A batch to fill once there is room; none once the
  // writer has stopped.
  // Once the batches in flight are too many, the reader sleeps until half
  // of them are written (then one at a time while their positions are too
  // many), not just the next: woken once, it fills several batches in a row
  // instead of sleeping again after each, and the workers cut the other
  // half meanwhile.
  Slot* takeSlot() {
    std::unique_lock lock(mutex);
    auto room = [this] {
      const std::uint64_t inFlight = handedOut - written;
      const std::uint64_t most = stage.cutBlock ? kBlockBytesInFlight : kPositionsInFlight;
      return inFlight < mostInFlight && (inFlight == 0 || positionsInFlight < most);
    };
    for (bool waited = false; !stopping && !room(); waited = true) {
      const std::uint64_t half = handedOut - std::min<std::uint64_t>(handedOut, mostInFlight / 2);
      waitWritten(lock, waited ? written + 1 : std::max(written + 1, half));
    }
    if (stopping) return nullptr;
    if (!spare.empty()) {
      Slot* slot = spare.back();
      spare.pop_back();
      return slot;
    }
    slots.push_back(std::make_unique<Slot>());
    return slots.back().get();
  }

  // Reads records into the batch until it is full; false at the end of the
  // input (or at a failure, stored in the batch).
  // The first batches are small, doubling up to the full size, so the first
  // pieces come out as soon as on one thread.
  bool fill(Slot& slot) {
    CutBatch& batch = slot.cut;
    batch.count = 0;
    slot.positions = 0;
    slot.isBlock = false;
    if (stage.cutBlock && !recordsNow) {
      // The messages before it are empty: the writer empties them once written.
      const BlockCut cut = stage.cutBlock(slot.block, batch.before);
      if (cut == BlockCut::end) return false;
      if (cut == BlockCut::block) {
        slot.isBlock = true;
        slot.positions = slot.block.bytes.size();
        return !batch.before.failure;
      }
      if (batch.before.failure) return false;
      recordsNow = true;
    }
    const std::size_t most = std::min<std::size_t>(stage.recordsPerBatch, std::size_t{1} << std::min(filled++, 20));
    while (batch.count < most && slot.positions < stage.positionsPerBatch) {
      if (slot.records.size() <= batch.count) slot.records.emplace_back().sequences.resize(1);
      if (batch.records.size() <= batch.count) batch.records.emplace_back();
      // Its messages are empty: the writer empties them once written.
      BatchRecord& record = batch.records[batch.count];
      Sequence& into = slot.records[batch.count].sequences.front();
      bool read = false;
      divertMessages(&record.read);
      try {
        read = stage.next(into);
      } catch (const DivertedFailure&) {
        read = false;
      }
      divertMessages(nullptr);
      if (!read) {
        std::swap(batch.afterLast, record.read);
        // Cut into blocks, the next input may be: asked for again.
        recordsNow = false;
        return stage.cutBlock && !batch.afterLast.failure;
      }
      if (into.length >= stage.directPositions) {
        std::swap(directRead, record.read);
        if (batch.count == 0) {
          direct = &slot.records.front();
          directSlot = &slot;
        } else {
          if (directSet.sequences.size() != 1) directSet.sequences.resize(1);
          std::swap(directSet.sequences.front(), into);
          direct = &directSet;
        }
        return true;
      }
      slot.positions += into.length;
      ++batch.count;
    }
    return true;
  }

  // Cuts the long record read last straight into the output, once the
  // writer is through with every batch before it (the workers and the
  // writer then wait: the output is the calling thread's). False when the
  // run ends here: the writer stopped before, or the cutting failed, or the
  // output has failed (as the one-thread loop stops).
  bool cutDirect() {
    SequenceSet& record = *direct;
    direct = nullptr;
    {
      std::unique_lock lock(mutex);
      waitWritten(lock, handedOut);
      if (stopping) return false;
      // Its slot is the next one taken, so the next long record is read
      // into the room of this one.
      if (directSlot != nullptr) {
        auto it = std::find(spare.begin(), spare.end(), directSlot);
        if (it != spare.end()) std::rotate(it, it + 1, spare.end());
        directSlot = nullptr;
      }
    }
    writeMessages(directRead.text);
    clearSink(directRead);
    if (!directCut) directCut = stage.makeCutter(out);
    MessageSink said;
    divertMessages(&said);
    try {
      (*directCut)(record);
    } catch (const DivertedFailure&) {
    } catch (const std::bad_alloc&) {
      said.failure = MessageSink::Failure{2, "Out of memory\n"};
    }
    divertMessages(nullptr);
    writeMessages(said.text);
    if (said.failure || out.error() != 0) {
      std::lock_guard lock(mutex);
      stopping = true;
      if (said.failure) failure = std::move(said.failure);
      return false;
    }
    return true;
  }

  // The reader's side: sleeps until `written` reaches `at`, or stopping.
  void waitWritten(std::unique_lock<std::mutex>& lock, std::uint64_t at) {
    wakeReaderAt = at;
    roomReady.wait(lock, [this, at] { return stopping || written >= at; });
    wakeReaderAt = UINT64_MAX;
  }

  void handOut(Slot& slot) {
    {
      std::lock_guard lock(mutex);
      slot.number = handedOut++;
      positionsInFlight += slot.positions;
      work.push_back(&slot);
    }
    workReady.notify_one();
  }

  void giveBack(Slot& slot) {
    std::lock_guard lock(mutex);
    spare.push_back(&slot);
  }

  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    workReady.notify_all();
  }

  // A worker: takes batches until the reader is done and none is left.
  void cutBatches() {
    CharWriter own;
    RecordCutter cut = stage.makeCutter(own);
    for (;;) {
      Slot* slot = nullptr;
      bool skip = false;
      {
        std::unique_lock lock(mutex);
        workReady.wait(lock, [this] { return !work.empty() || closed; });
        if (work.empty()) return;
        slot = work.front();
        work.pop_front();
        skip = stopping;
      }
      if (!skip && slot->isBlock) {
        cutBlock(*slot, own, cut);
      } else if (!skip) {
        cutBatch(*slot, own, cut);
      }
      bool writes = false;
      {
        std::lock_guard lock(mutex);
        done.emplace(slot->number, slot);
        if (!writing && done.count(written) != 0) writing = writes = true;
      }
      if (writes) writeDone();
    }
  }

  // Cuts the records one at a time, as the one-thread loop does, each in a
  // set of its own; a failure ends the batch after its record.
  void cutBatch(Slot& slot, CharWriter& own, RecordCutter& cut) {
    CutBatch& batch = slot.cut;
    for (std::size_t i = 0; i < batch.count; ++i) {
      BatchRecord& record = batch.records[i];
      divertMessages(&record.cut);
      try {
        cut(slot.records[i]);
      } catch (const DivertedFailure&) {
      } catch (const std::bad_alloc&) {
        record.cut.failure = MessageSink::Failure{2, "Out of memory\n"};
      }
      divertMessages(nullptr);
      record.outputEnd = own.textSize();
      if (record.cut.failure) {
        batch.count = i + 1;
        break;
      }
    }
    own.takeText(batch.output);
  }

  // Reads a block's records one at a time and cuts each as it comes, in a
  // set of one record whose room the next record is read into; a failure
  // ends the batch after its record.
  void cutBlock(Slot& slot, CharWriter& own, RecordCutter& cut) {
    CutBatch& batch = slot.cut;
    if (slot.records.empty()) slot.records.emplace_back().sequences.resize(1);
    SequenceSet& set = slot.records.front();
    if (set.sequences.size() != 1) set.sequences.resize(1);
    BlockRecords reading(slot.block);
    for (;;) {
      if (batch.records.size() <= batch.count) batch.records.emplace_back();
      BatchRecord& record = batch.records[batch.count];
      divertMessages(&record.read);
      bool read = false;
      try {
        read = reading.next(set.sequences.front());
        if (!read) reading.finish();
      } catch (const DivertedFailure&) {
      } catch (const std::bad_alloc&) {
        record.read.failure = MessageSink::Failure{2, "Out of memory\n"};
      }
      divertMessages(nullptr);
      if (!read) {
        // The block's end, or a failure: no record (a record read to a
        // failure is not given), what reading said ends the batch.
        if (record.read.failure && reading.readerFault()) batch.readerFault = slot.block.operand;
        std::swap(batch.afterLast, record.read);
        break;
      }
      ++batch.count;
      divertMessages(&record.cut);
      try {
        cut(set);
      } catch (const DivertedFailure&) {
      } catch (const std::bad_alloc&) {
        record.cut.failure = MessageSink::Failure{2, "Out of memory\n"};
      }
      divertMessages(nullptr);
      if (record.cut.failure) {
        record.outputEnd = own.textSize();
        break;
      }
      // A record that said nothing adds its output to the one before: a
      // block of many small records keeps an entry only for those with
      // messages (written the same, see emitBatch).
      if (batch.count > 1 && record.read.text.empty() && record.cut.text.empty()) {
        --batch.count;
        batch.records[batch.count - 1].outputEnd = own.textSize();
      } else {
        record.outputEnd = own.textSize();
      }
    }
    own.takeText(batch.output);
  }

  // The writer: emits the batches cut, in their order, for as long as the
  // next one is done. The worker that finished the next batch takes the
  // writing turn (no other writes meanwhile) and gives it up once the batch
  // after the last it wrote is not done yet; whoever finishes that one takes
  // the turn then. So the batches go out in order, one writer at a time,
  // without a thread of its own to wake for every batch.
  void writeDone() {
    std::unique_lock lock(mutex);
    for (;;) {
      auto it = done.find(written);
      if (it == done.end()) {
        writing = false;
        return;
      }
      Slot* slot = it->second;
      done.erase(it);
      const bool skip = stopping;
      lock.unlock();
      Emitted emitted = Emitted::whole;
      MessageSink::Failure met{0, {}};
      if (!skip) emitted = emitBatch(slot->cut, out, met);
      const std::optional<std::size_t> readerFault = slot->cut.readerFault;
      forgetMessages(slot->cut);
      keepLittleRoom(*slot);
      lock.lock();
      ++written;
      positionsInFlight -= slot->positions;
      spare.push_back(slot);
      if (emitted != Emitted::whole && !stopping) {
        stopping = true;
        if (emitted == Emitted::failed) {
          failure = std::move(met);
          faultOperand = readerFault;
        }
      }
      if (stopping || written >= wakeReaderAt) roomReady.notify_all();
    }
  }

  // Empties the messages of a batch written (or dropped), so that the reader
  // and the workers, which fill them, need not touch those they leave empty.
  // (All of them: after a failure the records past it were read, not cut.)
  static void forgetMessages(CutBatch& batch) {
    for (BatchRecord& record : batch.records) {
      clearSink(record.read);
      clearSink(record.cut);
    }
    clearSink(batch.afterLast);
    clearSink(batch.before);
    batch.readerFault.reset();
  }

  static void keepLittleRoom(Slot& slot) {
    for (SequenceSet& set : slot.records)
      for (Sequence& record : set.sequences)
        if (record.codes.capacity() > kKeptRoom || (record.assignment && record.assignment->capacity() > kKeptRoom))
          record = Sequence{};
    if (slot.cut.output.capacity() > kKeptRoom) std::string().swap(slot.cut.output);
    if (slot.block.bytes.capacity() > kKeptRoom) std::string().swap(slot.block.bytes);
    if (slot.cut.records.size() > kKeptRecords) {
      slot.cut.records.resize(kKeptRecords);
      slot.cut.records.shrink_to_fit();
    }
  }
};

}  // namespace

Emitted emitBatch(CutBatch& batch, CharWriter& out, MessageSink::Failure& failure) {
  writeMessages(batch.before.text);
  if (batch.before.failure) {
    failure = *batch.before.failure;
    return Emitted::failed;
  }
  // The output of records that said nothing is written in one piece, up to
  // the next record with messages: output that fails there leaves nothing
  // else to see than the one-thread loop, which would have stopped inside.
  std::size_t from = 0;
  std::size_t upTo = 0;  // output of the records before, not yet written
  auto writeOutput = [&] {
    out.write(batch.output.data() + from, upTo - from);
    from = upTo;
  };
  for (std::size_t i = 0; i < batch.count; ++i) {
    BatchRecord& record = batch.records[i];
    const bool says = !record.read.text.empty() || record.read.failure || !record.cut.text.empty() ||
                      record.cut.failure;
    if (!says) {
      upTo = record.outputEnd;
      continue;
    }
    writeOutput();
    if (out.error() != 0) return Emitted::outputFailed;
    writeMessages(record.read.text);
    if (record.read.failure) {
      failure = *record.read.failure;
      return Emitted::failed;
    }
    writeMessages(record.cut.text);
    upTo = record.outputEnd;
    writeOutput();
    if (record.cut.failure) {
      failure = *record.cut.failure;
      return Emitted::failed;
    }
    // The one-thread loop reads no further record once output has failed.
    if (out.error() != 0) return Emitted::outputFailed;
  }
  writeOutput();
  if (batch.count != 0 && out.error() != 0) return Emitted::outputFailed;
  writeMessages(batch.afterLast.text);
  if (batch.afterLast.failure) {
    failure = *batch.afterLast.failure;
    return Emitted::failed;
  }
  return Emitted::whole;
}

void runParallel(const ParallelStage& stage, CharWriter& out) {
  // A long record's bytes, codes and output are allocated on whichever
  // thread reads or cuts it. The C library would raise its threshold for
  // mapping large allocations after the first is freed and then keep the
  // next ones in each thread's own heap, so a genome would stay in memory
  // once per thread: a fixed threshold gives each back when freed (a third
  // of the peak on eight threads).
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapped));
  const std::uint32_t workers = std::clamp<std::uint32_t>(stage.workers, 1, kMostWorkers);
  Engine engine{.stage = stage, .out = out, .mostInFlight = kBatchesPerWorker * workers};
  std::vector<std::thread> threads;
  for (std::uint32_t k = 0; k < workers; ++k) threads.emplace_back([&engine] { engine.cutBatches(); });
  auto finish = [&] {
    engine.close();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (;;) {
      Slot* slot = engine.takeSlot();
      if (slot == nullptr) break;
      const bool more = engine.fill(*slot);
      if (slot->isBlock || slot->cut.count != 0 || !slot->cut.afterLast.text.empty() || slot->cut.afterLast.failure ||
          !slot->cut.before.text.empty() || slot->cut.before.failure) {
        engine.handOut(*slot);
      } else {
        engine.giveBack(*slot);
      }
      if (engine.direct != nullptr && !engine.cutDirect()) break;
      if (!more) break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // Every thread is done: the process may end here as the one-thread run
  // would have, its output before the failure written.
  if (engine.failure) {
    if (engine.faultOperand && stage.beforeReaderFault) stage.beforeReaderFault(*engine.faultOperand);
    fail(engine.failure->status, "%s", engine.failure->message.c_str());
  }
}
