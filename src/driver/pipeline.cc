#include "driver/pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/alphabet.h"
#include "core/diag.h"
#include "core/regex.h"
#include "core/sequence.h"
#include "driver/format_guess.h"
#include "driver/indexed_reader.h"
#include "driver/input.h"
#include "driver/output.h"
#include "driver/parallel.h"
#include "driver/progress.h"
#include "driver/region_list.h"
#include "driver/split_search.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/feature_select.h"
#include "ops/assignment_search.h"
#include "ops/feature_extract.h"
#include "ops/gap_removal.h"
#include "ops/iupac.h"
#include "ops/join.h"
#include "ops/genetic_code.h"
#include "ops/pattern_search.h"
#include "ops/piece_label.h"
#include "ops/record_filter.h"
#include "ops/regions.h"
#include "ops/reverse_complement.h"
#include "ops/translate.h"
#include "ops/translation.h"
#include "ops/whole.h"

namespace {

// Compiles an option's pattern; one that does not compile ends the run
// before any input is read.
std::unique_ptr<Regex> compileOption(const std::optional<std::string>& pattern, Regex::Answer answer,
                                     const std::optional<std::string>& rewritten = std::nullopt) {
  if (!pattern) return nullptr;
  auto regex = std::make_unique<Regex>(rewritten.value_or(*pattern), answer);
  if (!regex->ok()) {
    // A pattern of thousands of characters is named by its start.
    constexpr std::size_t kShown = 60;
    if (pattern->size() > kShown) {
      reportError("Invalid pattern '%s...' (%zu characters): %s\n", pattern->substr(0, kShown).c_str(),
                  pattern->size(), regex->error().c_str());
    } else {
      reportError("Invalid pattern '%s': %s\n", pattern->c_str(), regex->error().c_str());
    }
    return nullptr;
  }
  return regex;
}

struct WorkerTallies;

// The kinds of pieces, in the order they appear in the output.
enum Group : int { kWhole, kSearch, kAssignment, kFeatures, kTranslations, kRegions, kGroups };

struct Run;
// A thread's own run for cutting the features of a long record in groups:
// its pieces go to its own buffer.
struct FeatureWorker {
  CharWriter out;
  std::unique_ptr<PieceWriter> writer;
  std::unique_ptr<Run> run;
};

// One group of consecutive features of a record, cut into its own output
// with what cutting it said.
struct FeatureGroup {
  std::string output;
  MessageSink said;
  bool done = false;
};

struct Run {
  const Options& options;
  PieceWriter& writer;
  const Alphabet& translationAlphabet;
  std::unique_ptr<Regex> search{}, assignmentSearch{}, featureKeys{}, qualifiers{};
  std::unique_ptr<Regex> cds{};
  TranslationSettings translation{};
  TranslationTally checked{};
  LabelCounts labels{};
  PatternSearch patternSearch{};
  std::shared_ptr<ThreadBudget> threads{};  // shared with the workers and the split search
  SplitSettings splitLong{};                // the work inside one long piece on threads
  RunParts parts{};
  SearchRules assignmentRules{};
  RecordFilter filter{};
  std::unique_ptr<Regex> namePattern{};
  RegionList regions{};
  RegionCut regionCut{};

  std::array<bool, kGroups> present{};
  int first = kGroups;                     // the first group present: its pieces stream
  int last = -1;                           // the last group present
  std::array<SequenceSet, kGroups> held{};  // pieces of the later groups, until the input ends
  std::array<std::vector<std::uint32_t>, kGroups> heldFrom{};  // the operand of each held piece
  SequenceSet secondPass{};                // -B: every piece again, reverse-complemented at the end
  std::vector<std::uint8_t> secondPassGroups{};
  std::vector<std::uint32_t> secondPassFrom{};
  std::uint32_t operand = 0;               // the input operand of the batch being cut
  SequenceSet cutPieces{};                 // the pieces of the batch being cut, emptied by emit()
  std::string commentRoom{};               // a record's comment while it is its own piece
  // Streaming keeps the record read last, so the next one is read into its
  // room; the whole-set way drops the records once cut.
  bool keepsRecords = false;
  // -f alone, its pieces written one at a time: a streamed record of this
  // many positions on (a chromosome) has its features cut in groups on the
  // spare threads and written in order (see cutFeatureGroups).
  std::optional<std::uint64_t> featureGroupsFrom{};
  CharWriter* out = nullptr;  // where `writer` writes
  std::vector<std::unique_ptr<FeatureWorker>> featureWorkers{};

  // Writes a piece, as its protein with --translate. Translation comes last,
  // after any reverse complement; -t pieces are proteins already.
  void put(const Sequence& piece, int group, std::uint32_t from) {
    if (!options.translate || group == kTranslations) {
      writer.write(piece, from);
      return;
    }
    const PieceKind kind = group == kFeatures ? PieceKind::feature : PieceKind::plain;
    writer.write(translatePiece(piece, kind, translationAlphabet, translation), from);
  }

  // A finished piece goes out: forward now (and again reverse-complemented at
  // the end with -B), or reverse-complemented with -C. Labels are counted
  // here, so they number the pieces in the order they are written.
  void deliver(Sequence& piece, int group, std::uint32_t from) {
    if (options.label && (group == kFeatures || group == kTranslations))
      labelPiece(piece, *options.label, labels);
    if (options.both) {
      put(piece, group, from);
      piece.codes.compact();  // kept to the end: no slice keeps its record alive
      secondPass.sequences.push_back(std::move(piece));
      secondPassGroups.push_back(static_cast<std::uint8_t>(group));
      secondPassFrom.push_back(from);
      return;
    }
    if (options.complement) reverseComplementOnThreads(piece, splitLong, parts);
    put(piece, group, from);
  }

  void emit(int group, SequenceSet& pieces) {
    if (group == first) {
      for (Sequence& piece : pieces.sequences) deliver(piece, group, operand);
    } else {
      for (Sequence& piece : pieces.sequences) {
        piece.codes.compact();  // held to the end: no slice keeps its record alive
        held[group].sequences.push_back(std::move(piece));
        heldFrom[group].push_back(operand);
      }
    }
  }

  // Points -s at this run's pattern, and hands the pieces it finds to emit()
  // as they come, so that a record with a million hits is not held whole.
  void connectSearch() {
    patternSearch.regex = search.get();
    patternSearch.handOn = [this](SequenceSet& pieces) {
      emit(kSearch, pieces);
      pieces.sequences.clear();
    };
  }

  // Runs the stages over a batch of records: one record when streaming, the
  // whole input otherwise.
  void cut(SequenceSet& batch) {
    if (!select(batch)) return;
    if (options.removeGaps) removeGaps(batch, 0);
    if (options.checkTranslations)
      for (const Sequence& record : batch.sequences) checkTranslations(record, translation, checked);
    if (present[kWhole] && last == kWhole && keepsRecords && !options.both) {
      // A streamed record that nothing else cuts is its own piece, made so
      // in place and written; the next record is read into its room.
      for (Sequence& record : batch.sequences) makeWholePiece(record);
      emit(kWhole, batch);
      return;
    }
    if (present[kWhole]) {
      // When nothing else cuts the records, they become the pieces themselves.
      for (Sequence& record : batch.sequences)
        cutPieces.sequences.push_back(last == kWhole ? wholePiece(std::move(record)) : wholePiece(record));
      finishGroup(kWhole, batch, cutPieces);
    }
    if (search) {
      // A streamed record whose one hit is itself (".+") becomes its piece in
      // place, as the whole records above do: no piece made and dropped per read.
      if (first == kSearch && last == kSearch && keepsRecords && !options.both && batch.sequences.size() == 1 &&
          becomeWholeHit(batch.sequences.front(), patternSearch, commentRoom)) {
        emit(kSearch, batch);
        // The comment's room goes back to the record the next one is read into.
        batch.sequences.front().comment.emplace(std::move(commentRoom));
        return;
      }
      extractMatches(cutPieces, batch, patternSearch);
      finishGroup(kSearch, batch, cutPieces);
    }
    if (assignmentSearch) {
      extractAssignmentMatches(cutPieces, batch, *assignmentSearch, assignmentRules);
      finishGroup(kAssignment, batch, cutPieces);
    }
    if (featureKeys && groupsFeatures(batch)) {
      cutFeatureGroups(batch.sequences.front());
      return;
    }
    if (featureKeys) {
      selectFeatures(batch, FeatureFilter{featureKeys.get(), qualifiers.get()});
      extractFeatures(cutPieces, batch, options.before, options.after);
      if (options.join) joinSegments(cutPieces);
      finishGroup(kFeatures, batch, cutPieces);
    }
    if (options.translations) {
      selectFeatures(batch, FeatureFilter{cds.get(), qualifiers.get()});
      extractTranslations(cutPieces, translationAlphabet, batch);
      finishGroup(kTranslations, batch, cutPieces);
    }
    if (present[kRegions]) {
      for (const Sequence& record : batch.sequences) cutRegions(regionCut, record);
      finishGroup(kRegions, batch, cutPieces);
    }
  }

  // The records that --names, --name and the length bounds leave out are not
  // cut at all. A streamed record stays in the batch, which the next record
  // is read into.
  bool select(SequenceSet& batch) {
    if (!filter.active()) return true;
    if (keepsRecords) return selected(filter, batch.sequences.front());
    return selectRecords(filter, batch);
  }

  void finishGroup(int group, SequenceSet& batch, SequenceSet& pieces) {
    // After the last group nothing reads the records any more. Dropping them
    // (or, when streaming, their codes) leaves the pieces the only owners of
    // the codes they share with them, so a reverse complement turns them
    // round in place. Without one, a streamed record keeps its codes: once
    // its pieces are written it owns them again, and the next record is read
    // into their room.
    if (group == last) {
      if (!keepsRecords) {
        batch.sequences.clear();
      } else if (options.complement) {
        for (Sequence& record : batch.sequences) record.codes = Codes{};
      }
    }
    emit(group, pieces);
    // The name of a -s piece written goes back to the search, whose next
    // piece's name is built in its room.
    if (group == kSearch && keepsRecords && !pieces.sequences.empty() && pieces.sequences.back().name)
      patternSearch.nameRoom.swap(*pieces.sequences.back().name);
    pieces.sequences.clear();
  }

  // The same run on a worker of the parallel stage, writing to `batchOut`;
  // where the writer tallies, the worker's writer is kept in `tallies`.
  RecordCutter workerCutter(CharWriter& batchOut, WorkerTallies& tallies) const;
  // A copy of this run for another thread, writing with `into`: the settings
  // copied, the patterns compiled again (their matchers keep state between
  // searches).
  std::unique_ptr<Run> copyFor(PieceWriter& into) const;

  bool groupsFeatures(const SequenceSet& batch) const {
    if (!featureGroupsFrom || batch.sequences.size() != 1) return false;
    const Sequence& record = batch.sequences.front();
    return record.length >= *featureGroupsFrom && record.features && record.features->items.size() > 1 &&
           threads->spare.load() > 0;
  }

  // Cuts the features [from, to) of `record` as cut() does (kept by -f's
  // pattern, cut with their flanks, joined with -j, delivered), on the
  // calling thread, with `worker`'s run, into `group`. The pieces copy their
  // codes: the record's storage is shared by no other thread.
  void cutFeatureRange(const Sequence& record, std::size_t from, std::size_t to, FeatureWorker& worker,
                       FeatureGroup& group) const {
    Run& copy = *worker.run;
    const FeatureFilter kept{copy.featureKeys.get(), copy.qualifiers.get()};
    MessageSink* before = messagesDiverted();
    divertMessages(&group.said);
    try {
      for (std::size_t i = from; i < to; ++i) {
        const Feature& feature = record.features->items[i];
        if (!featureKept(feature, kept)) continue;
        Sequence piece;
        extractFeatureWarned(piece, record, feature, options.before, options.after, Sharing::copy);
        if (options.join) joinSegments(piece);
        copy.deliver(piece, kFeatures, operand);
      }
    } catch (const DivertedFailure&) {
    } catch (const std::bad_alloc&) {
      group.said.failure = MessageSink::Failure{2, "Out of memory\n"};
    }
    divertMessages(before);
    worker.out.takeText(group.output);
  }

  // -f on a long record: its features in groups of consecutive ones, each
  // cut by whichever thread is free (the calling one and the spare threads
  // of the budget) into a buffer of its own; the calling thread writes the
  // buffers in order, each group's messages before its pieces, so standard
  // output and standard error get the bytes of the one-thread cut. A
  // failure ends the run after the groups before it and what its own group
  // cut before it. At most a few groups per thread are in flight.
  void cutFeatureGroups(const Sequence& record) {
    const std::size_t count = record.features->items.size();
    const int helpers = takeThreads(*threads, static_cast<int>(options.threads) - 1);
    const std::size_t workers = static_cast<std::size_t>(helpers) + 1;
    // Groups of up to 512 features, at least four per thread.
    const std::size_t perGroup = std::clamp<std::size_t>(count / (4 * workers), 1, 512);
    const std::size_t groups = (count + perGroup - 1) / perGroup;
    const std::size_t inFlight = 4 * workers;
    while (featureWorkers.size() < workers) {
      auto worker = std::make_unique<FeatureWorker>();
      worker->writer = std::make_unique<PieceWriter>(options.outputFormat, worker->out, 0, options.lineWidth);
      worker->run = copyFor(*worker->writer);
      featureWorkers.push_back(std::move(worker));
    }
    std::vector<FeatureGroup> ring(std::min(inFlight, groups));
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;     // the next group to cut
    std::size_t written = 0;  // groups written
    bool stopping = false;    // a group failed: no more are cut
    std::optional<MessageSink::Failure> failure;

    // Cuts groups until none is left to take; the calling thread (worker 0)
    // also writes each group once it and those before it are cut.
    auto work = [&](std::size_t w) {
      std::unique_lock lock(mutex);
      for (;;) {
        if (w == 0 && written < next && ring[written % ring.size()].done) {
          // Groups cut after a failed one are dropped.
          FeatureGroup& group = ring[written % ring.size()];
          const bool writes = !failure;
          lock.unlock();
          if (writes) {
            writeMessages(group.said.text);
            out->write(group.output.data(), group.output.size());
          }
          lock.lock();
          if (writes && group.said.failure) {
            stopping = true;
            failure = std::move(group.said.failure);
          }
          group.said.text.clear();
          group.said.failure.reset();
          group.done = false;
          ++written;
          changed.notify_all();
          continue;
        }
        if (w == 0 && (written == groups || (stopping && written == next))) return;
        if (!stopping && next < groups && next < written + ring.size()) {
          const std::size_t k = next++;
          lock.unlock();
          FeatureGroup& group = ring[k % ring.size()];
          cutFeatureRange(record, k * perGroup, std::min(count, (k + 1) * perGroup), *featureWorkers[w], group);
          lock.lock();
          group.done = true;
          if (group.said.failure) stopping = true;
          changed.notify_all();
          continue;
        }
        if (w != 0 && (stopping || next == groups)) return;
        changed.wait(lock);
      }
    };
    std::vector<std::thread> started;
    for (std::size_t w = 1; w < workers; ++w) started.emplace_back(work, w);
    work(0);
    for (std::thread& thread : started) thread.join();
    giveThreads(*threads, helpers);
    if (failure) fail(failure->status, "%s", failure->message.c_str());
  }

  // After the last record: the later groups' pieces, then the second pass.
  // Each pass is the whole result written once, so a writer that needs the
  // whole result writes each on its own (GFF3 excepted: one document).
  // Returns false when there were regions and none found its record.
  bool finish() {
    bool regionsFound = true;
    if (present[kRegions]) regionsFound = finishRegionCut(regionCut) || regions.regions.empty();
    for (int group = first + 1; group < kGroups; ++group)
      for (std::size_t i = 0; i < held[group].sequences.size(); ++i)
        deliver(held[group].sequences[i], group, heldFrom[group][i]);
    if (options.both) {
      writer.endPass();
      for (std::size_t i = 0; i < secondPass.sequences.size(); ++i) {
        Sequence& piece = secondPass.sequences[i];
        reverseComplement(piece);
        put(piece, secondPassGroups[i], secondPassFrom[i]);
      }
    }
    writer.finish();
    if (options.checkTranslations) reportTranslationTally(checked);
    reportNamesNotFound(filter, options.shard ? InputPart::part : InputPart::whole);
    return regionsFound;
  }
};

// A worker's copy of a run: its own writer and pieces, the settings copied and
// the patterns compiled again (their matchers keep state between searches).
struct WorkerRun {
  PieceWriter writer;
  std::unique_ptr<Run> run;
};

// The workers' writers of a run whose writer keeps a tally of its pieces
// (a count) instead of writing them: each worker tallies the pieces it cut,
// and once every worker is done the run's writer adds their tallies up.
struct WorkerTallies {
  std::mutex mutex;
  std::vector<std::shared_ptr<WorkerRun>> workers;

  void keep(const std::shared_ptr<WorkerRun>& worker) {
    if (!worker->writer.tallies()) return;
    std::lock_guard lock(mutex);
    workers.push_back(worker);
  }
  // After the workers: their tallies go to `writer`.
  void addTo(PieceWriter& writer) {
    for (const std::shared_ptr<WorkerRun>& worker : workers) writer.addTally(worker->writer);
    workers.clear();
  }
};

std::unique_ptr<Regex> compiledAgain(const std::unique_ptr<Regex>& regex, Regex::Answer answer) {
  return regex ? std::make_unique<Regex>(regex->pattern(), answer) : nullptr;
}

std::unique_ptr<Run> Run::copyFor(PieceWriter& into) const {
  auto made = std::make_unique<Run>(Run{.options = options, .writer = into, .translationAlphabet = translationAlphabet});
  Run& copy = *made;
  copy.search = compiledAgain(search, Regex::Answer::positions);
  copy.assignmentSearch = compiledAgain(assignmentSearch, Regex::Answer::positions);
  copy.featureKeys = compiledAgain(featureKeys, Regex::Answer::yesOrNo);
  copy.qualifiers = compiledAgain(qualifiers, Regex::Answer::yesOrNo);
  copy.cds = compiledAgain(cds, Regex::Answer::yesOrNo);
  copy.translation = translation;
  copy.patternSearch = patternSearch;
  copy.threads = threads;
  copy.splitLong = splitLong;
  copy.parts = parts;
  copy.connectSearch();
  copy.assignmentRules = assignmentRules;
  copy.present = present;
  copy.first = first;
  copy.last = last;
  copy.keepsRecords = true;
  return made;
}

RecordCutter Run::workerCutter(CharWriter& batchOut, WorkerTallies& tallies) const {
  auto worker = std::make_shared<WorkerRun>(
      WorkerRun{PieceWriter(options.outputFormat, batchOut, 0, options.lineWidth), nullptr});
  tallies.keep(worker);
  worker->run = copyFor(worker->writer);
  worker->run->out = &batchOut;
  worker->run->featureGroupsFrom = featureGroupsFrom;
  // A worker at work on a record long enough to be split holds a thread of
  // the budget: it is split over the threads the other workers leave. (A
  // shorter record is never split and takes no hold: two atomic updates of
  // one shared counter per record cost more than cutting a read.)
  return [worker, budget = threads, splitFrom = splitLong.minLength](SequenceSet& record) {
    std::optional<ThreadHold> cutting;
    if (!record.sequences.empty() && record.sequences.front().length >= splitFrom) cutting.emplace(*budget);
    worker->run->cut(record);
  };
}

// The size of the blocks of whole records the parallel stage reads on its
// workers: 256 KiB, as fast as larger ones (measured on reads: 1 MiB blocks
// were no faster on 4 and 8 threads) and a third of the memory in flight;
// the tests make it small (SEQCUT_BLOCK_BYTES) so that their inputs span
// several blocks.
std::size_t blockBytes() {
  if (const char* test = std::getenv("SEQCUT_BLOCK_BYTES"))
    if (const long long bytes = std::atoll(test); bytes > 0) return static_cast<std::size_t>(bytes);
  return std::size_t{1} << 18;
}

// Records of this many positions on (chromosomes) the parallel stage cuts on
// the calling thread, straight into the output (see
// ParallelStage::directPositions): 4 Mi, where the search of one record is
// split across the threads; the tests make it small
// (SEQCUT_DIRECT_POSITIONS) so that both ways meet in their inputs.
std::uint64_t directPositions() {
  if (const char* test = std::getenv("SEQCUT_DIRECT_POSITIONS"))
    if (const long long positions = std::atoll(test); positions >= 0) return static_cast<std::uint64_t>(positions);
  return std::uint64_t{4} << 20;
}

// The runs that --threads cuts on several threads, those whose output is the
// one-thread output by construction: streaming; one kind of piece (-w, -s,
// -a, -f or -t), so every piece streams; a writer that writes each piece on
// its own and keeps nothing to the end, or keeps only a tally that adds up
// (the count; not PHYLIP, GFF3 or stats, which keep pieces or a table by
// operand); no -B
// (the second pass is held to the end), no --label (pieces numbered in
// output order), no --check-translations (a tally of the whole run), no --gff
// and an input format named by -I other than GFF3 (features gathered over the
// whole input; a format found from the content may be GFF3), no --shard; and
// --both-strands only in an alphabet with a complement (otherwise it warns
// once per run). Every other run is cut on one thread.
bool goesParallel(const Options& options, const Run& run, const Alphabet& alphabet, RunMode mode) {
  if (options.threads <= 1 || mode != RunMode::streaming) return false;
  if (run.first == kGroups || run.first != run.last) return false;
  std::optional<Found<WriterEntry>> writer = findWriter(options.outputFormat);
  if (!writer) return false;
  const WriterEntry& entry = *writer->entry;
  if (entry.addTally == nullptr && (entry.delivery != Delivery::perPiece || entry.finish != nullptr)) return false;
  std::optional<Found<ReaderEntry>> reader = findReader(options.inputFormat);
  if (!reader || reader->entry == findReader("gff3")->entry) return false;
  if (options.both || options.label || options.checkTranslations || !options.gffFiles.empty() || options.shard)
    return false;
  // Regions keep the order of their list across records, and a name list
  // counts the names found: both hold state from record to record.
  if (run.present[kRegions] || run.filter.active()) return false;
  return !options.bothStrands || alphabet.hasComplement();
}

// The runs whose long records have their features cut in groups on several
// threads: -f the only kind of piece, and each piece written on its own as
// it comes (no -B, no --label, a writer that keeps nothing to the end).
bool groupsFeaturesOnThreads(const Options& options, const Run& run) {
  if (options.threads <= 1 || run.first != kFeatures || run.last != kFeatures) return false;
  if (options.both || options.label) return false;
  std::optional<Found<WriterEntry>> writer = findWriter(options.outputFormat);
  return writer && writer->entry->delivery == Delivery::perPiece && writer->entry->finish == nullptr;
}

int run(const Options& options, CharWriter& out, RunMode mode, CharReader* in) {
  // A misspelt format name would otherwise read or write nothing and
  // report success.
  if (!isInputFormat(options.inputFormat) && !isFormatFromContent(options.inputFormat)) {
    reportError("Unknown input format '%s'\n", options.inputFormat.c_str());
    return 1;
  }
  if (!isOutputFormat(options.outputFormat)) {
    reportError("Unknown output format '%s'\n", options.outputFormat.c_str());
    return 1;
  }
  // Records and pieces point at these: they outlive both.
  const Alphabet alphabet = alphabetNamed(options.alphabetName, UnknownAlphabet::warn);
  const Alphabet translationAlphabet = alphabetNamed("ascii");
  FeatureKeyTable keys;
  PieceWriter writer(options.outputFormat, out, 0, options.lineWidth);

  Run run{.options = options, .writer = writer, .translationAlphabet = translationAlphabet};
  run.out = &out;
  // Under --iupac every letter must be a nucleotide code.
  auto codeLetters = [](const std::string& letters) {
    return std::all_of(letters.begin(), letters.end(), [](char c) { return iupacBases(c) != 0; });
  };
  if (options.mismatches && options.searchPattern &&
      (!isLetterPattern(*options.searchPattern) || (options.iupac && !codeLetters(*options.searchPattern)))) {
    reportError("--mismatches needs a pattern of letters only\n");
    return 1;
  }
  std::optional<std::string> searchText;
  if (options.searchPattern && options.iupac) searchText = rewriteIupac(*options.searchPattern);
  run.search = compileOption(options.searchPattern, Regex::Answer::positions, searchText);
  run.assignmentSearch = compileOption(options.assignmentPattern, Regex::Answer::positions);
  run.featureKeys = compileOption(options.featurePattern, Regex::Answer::yesOrNo);
  run.qualifiers = compileOption(options.qualifierPattern, Regex::Answer::yesOrNo);
  if ((options.searchPattern && !run.search) || (options.assignmentPattern && !run.assignmentSearch) ||
      (options.featurePattern && !run.featureKeys) || (options.qualifierPattern && !run.qualifiers))
    return 1;
  SearchRules rules;
  rules.before = options.before;
  rules.after = options.after;
  rules.circular = options.circular;
  rules.cutFlanks = options.cutFlanks;
  run.assignmentRules = rules;
  run.patternSearch.rules = rules;
  run.patternSearch.bothStrands = options.bothStrands;
  run.connectSearch();
  run.threads = std::make_shared<ThreadBudget>();
  run.threads->spare = static_cast<int>(options.threads);
  run.splitLong = splitSettings(static_cast<int>(options.threads));
  if (options.threads > 1) {
    run.patternSearch.walkLong = splitWalker(run.splitLong, run.threads);
    run.parts = partsOnThreads(run.splitLong, run.threads);
  }
  if (options.mismatches && options.searchPattern) {
    run.patternSearch.letters = *options.searchPattern;
    run.patternSearch.mismatches = *options.mismatches;
    run.patternSearch.letterRule = options.iupac ? LetterRule::iupac : LetterRule::exact;
  }
  if (options.table && geneticCode(*options.table) == nullptr) {
    reportError("Unknown genetic code %u\n", *options.table);
    return 1;
  }
  run.translation.table = options.table;
  run.cds = std::make_unique<Regex>("CDS", Regex::Answer::yesOrNo);
  run.namePattern = compileOption(options.namePattern, Regex::Answer::yesOrNo);
  if (options.namePattern && !run.namePattern) return 1;
  std::optional<RegionList> regions = regionList(options);
  if (!regions) return 1;
  run.regions = std::move(*regions);
  const bool cutsRegions = !options.regions.empty() || !options.regionFiles.empty() || !options.bedFiles.empty();
  run.present = {options.whole, run.search != nullptr, run.assignmentSearch != nullptr,
                 run.featureKeys != nullptr, options.translations, cutsRegions};
  for (int group = 0; group < kGroups; ++group) {
    if (!run.present[group]) continue;
    if (run.first == kGroups) run.first = group;
    run.last = group;
  }
  if (mode == RunMode::streaming && groupsFeaturesOnThreads(options, run)) run.featureGroupsFrom = directPositions();
  // Only pieces are written; a run without anything to cut is most often a
  // conversion that lacks -w. Checking stored translations is a run of its own.
  if (run.first == kGroups && !options.checkTranslations)
    warn("seqcut", "No extraction option given: -w takes whole records; -s, -a, -f and -t cut pieces out.\n");

  run.regionCut.list = &run.regions;
  run.regionCut.rules = RegionRules{options.before, options.after, options.join};
  run.regionCut.handOn = [&run](SequenceSet& pieces) { run.emit(kRegions, pieces); };
  run.regionCut.partOfInput = options.shard.has_value();
  startRegionCut(run.regionCut);
  if (options.namesFile) readNameList(*options.namesFile, run.filter.names.emplace());
  run.filter.namePattern = run.namePattern.get();
  run.filter.invert = options.invert;
  run.filter.minLength = options.minLength;
  run.filter.maxLength = options.maxLength;

  // --gff: the annotation is read whole first and held; the records stream.
  Gff3Annotation annotation;
  for (const std::string& file : options.gffFiles)
    readAnnotation(file, annotation, keys, static_cast<int>(options.threads));

  std::unique_ptr<RecordStream> records =
      in != nullptr ? std::make_unique<RecordStream>(*in, options.inputFormat, alphabet, keys)
                    : std::make_unique<RecordStream>(options.operands, options.inputFormat, alphabet, keys,
                                                     options.shard);
  if (!options.gffFiles.empty()) records->attach(annotation);
  // A run whose pieces all come from its regions (or from a list of names)
  // reads indexed operands through their indexes.
  const std::optional<IndexPlan> plan = in == nullptr ? indexPlan(options, run.regions, run.filter.names ? &*run.filter.names : nullptr)
                                                      : std::nullopt;
  if (plan) records->readThroughIndexes(*plan);
  // The painted line is read only by -a and by the writers that show it.
  const bool lineRead = options.assignmentPattern || writesAssignment(options.outputFormat);
  records->setPainting(lineRead ? Painting::drawn : Painting::skipped);

  // A line on the terminal while the operands are read (not for an input
  // given in memory).
  ProgressMeter meter;
  startProgress(meter, in == nullptr ? progressStyle(options.progress, STDERR_FILENO, STDOUT_FILENO)
                                     : ProgressStyle::none);
  auto where = [&records] { return records->position(); };
  SequenceSet batch;
  if (mode == RunMode::wholeSet) {
    ThreadHold cutting(*run.threads);
    // Every record is read before any is cut; the records of each operand
    // are then cut as one batch, so that each piece is known by its operand.
    Sequence record;
    std::vector<std::uint32_t> from;
    while (records->next(record)) {
      countRecord(meter, record.length, where);
      batch.sequences.push_back(std::move(record));
      from.push_back(static_cast<std::uint32_t>(records->operandOfLast()));
    }
    endProgress(meter);
    for (std::size_t k = 0; k < from.size();) {
      SequenceSet part;
      run.operand = from[k];
      for (; k < from.size() && from[k] == run.operand; ++k) {
        part.sequences.push_back(std::move(batch.sequences.front()));
        batch.sequences.pop_front();
      }
      run.cut(part);
    }
  } else if (goesParallel(options, run, alphabet, mode)) {
    WorkerTallies tallies;
    ParallelStage stage{.workers = options.threads,
                        .next = [&](Sequence& record) {
                          if (!records->next(record)) return false;
                          countRecord(meter, record.length, where);
                          return true;
                        },
                        .makeCutter = [&run, &tallies](CharWriter& batchOut) {
                          return run.workerCutter(batchOut, tallies);
                        }};
    // Records of the formats whose borders a light scan finds (see
    // driver/record_blocks.h) are read on the workers too: the calling
    // thread only cuts their bytes into blocks of whole records.
    stage.directPositions = directPositions();
    records->readInBlocks(blockBytes());
    stage.cutBlock = [&](RecordBlock& block, MessageSink& said) {
      const BlockCut cut = records->cutBlock(block, said);
      if (cut == BlockCut::block && meter.style != ProgressStyle::none)
        countRecords(meter, recordsAbout(*blockRuleOf(block.reader), std::string_view(block.bytes).substr(1)), block.bytes.size(), where);
      return cut;
    };
    stage.beforeReaderFault = [&](std::size_t k) { records->refuseUnsound(k); };
    runParallel(stage, out);
    // Every worker is done and every batch was cut (a failure ends the run
    // inside runParallel): the tally of the whole input is their sum.
    tallies.addTo(writer);
  } else {
    ThreadHold cutting(*run.threads);
    run.keepsRecords = true;
    batch.sequences.resize(1);
    for (;;) {
      if (!records->next(batch.sequences.front())) break;
      countRecord(meter, batch.sequences.front().length, where);
      run.operand = static_cast<std::uint32_t>(records->operandOfLast());
      run.cut(batch);
      // Output that can no longer be written ends the run early.
      if (out.error() != 0) break;
    }
  }
  endProgress(meter);
  // The operands as the writers that summarise them name them: the format
  // of each is known once it was read.
  std::vector<InputOperand> operands;
  for (std::size_t k = 0; k < records->operandCount(); ++k) {
    std::optional<Found<ReaderEntry>> reader = findReader(records->operandFormat(k));
    operands.push_back({records->operandName(k), reader ? reader->entry->title : ""});
  }
  writer.describeOperands(std::move(operands));
  const bool regionsFound = run.finish();
  if (!options.gffFiles.empty()) reportUnattachedFeatures(annotation);

  if (!out.flush()) {
    reportError("Cannot write output: %s\n", std::strerror(out.error()));
    return 2;
  }
  if (!regionsFound) {
    reportError("No region found its record\n");
    return 2;
  }
  // A mistranslated annotation stops a pipeline that checks for it.
  return run.checked.differ > 0 ? 3 : 0;
}

}  // namespace

int runPipeline(const Options& options, CharWriter& out, RunMode mode) {
  return run(options, out, mode, nullptr);
}

int runPipeline(const Options& options, CharReader& in, CharWriter& out, RunMode mode) {
  return run(options, out, mode, &in);
}
