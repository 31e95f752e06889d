#include "driver/pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/alphabet.h"
#include "core/diag.h"
#include "core/regex.h"
#include "core/sequence.h"
#include "driver/input.h"
#include "driver/output.h"
#include "driver/progress.h"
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

// The kinds of pieces, in the order they appear in the output.
enum Group : int { kWhole, kSearch, kAssignment, kFeatures, kTranslations, kGroups };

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
  SearchRules assignmentRules{};

  std::array<bool, kGroups> present{};
  int first = kGroups;                     // the first group present: its pieces stream
  int last = -1;                           // the last group present
  std::array<SequenceSet, kGroups> held{};  // pieces of the later groups, until the input ends
  SequenceSet secondPass{};                // -B: every piece again, reverse-complemented at the end
  std::vector<std::uint8_t> secondPassGroups{};
  SequenceSet cutPieces{};                 // the pieces of the batch being cut, emptied by emit()
  // Streaming keeps the record read last, so the next one is read into its
  // room; the whole-set way drops the records once cut.
  bool keepsRecords = false;

  // Writes a piece, as its protein with --translate. Translation comes last,
  // after any reverse complement; -t pieces are proteins already.
  void put(const Sequence& piece, int group) {
    if (!options.translate || group == kTranslations) {
      writer.write(piece);
      return;
    }
    const PieceKind kind = group == kFeatures ? PieceKind::feature : PieceKind::plain;
    writer.write(translatePiece(piece, kind, translationAlphabet, translation));
  }

  // A finished piece goes out: forward now (and again reverse-complemented at
  // the end with -B), or reverse-complemented with -C. Labels are counted
  // here, so they number the pieces in the order they are written.
  void deliver(Sequence& piece, int group) {
    if (options.label && (group == kFeatures || group == kTranslations))
      labelPiece(piece, *options.label, labels);
    if (options.both) {
      put(piece, group);
      piece.codes.compact();  // kept to the end: no slice keeps its record alive
      secondPass.sequences.push_back(std::move(piece));
      secondPassGroups.push_back(static_cast<std::uint8_t>(group));
      return;
    }
    if (options.complement) reverseComplement(piece);
    put(piece, group);
  }

  void emit(int group, SequenceSet& pieces) {
    if (group == first) {
      for (Sequence& piece : pieces.sequences) deliver(piece, group);
    } else {
      for (Sequence& piece : pieces.sequences) {
        piece.codes.compact();  // held to the end: no slice keeps its record alive
        held[group].sequences.push_back(std::move(piece));
      }
    }
  }

  // Runs the stages over a batch of records: one record when streaming, the
  // whole input otherwise.
  void cut(SequenceSet& batch) {
    if (options.removeGaps) removeGaps(batch, 0);
    if (options.checkTranslations)
      for (const Sequence& record : batch.sequences) checkTranslations(record, translation, checked);
    if (present[kWhole]) {
      // When nothing else cuts the records, they become the pieces themselves.
      for (Sequence& record : batch.sequences)
        cutPieces.sequences.push_back(last == kWhole ? wholePiece(std::move(record)) : wholePiece(record));
      finishGroup(kWhole, batch, cutPieces);
    }
    if (search) {
      extractMatches(cutPieces, batch, patternSearch);
      finishGroup(kSearch, batch, cutPieces);
    }
    if (assignmentSearch) {
      extractAssignmentMatches(cutPieces, batch, *assignmentSearch, assignmentRules);
      finishGroup(kAssignment, batch, cutPieces);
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
    // Streamed records that became their pieces whole take back the room of
    // their name, codes and qualities once written, so the next record is
    // read into it.
    if (keepsRecords && group == kWhole && group == last && group == first && !options.both) {
      for (std::size_t i = 0; i < pieces.sequences.size() && i < batch.sequences.size(); ++i) {
        Sequence& record = batch.sequences[i];
        Sequence& piece = pieces.sequences[i];
        record.name.swap(piece.name);
        record.codes.swap(piece.codes);
        record.assignment.swap(piece.assignment);
      }
    }
    pieces.sequences.clear();
  }

  // After the last record: the later groups' pieces, then the second pass.
  void finish() {
    for (int group = first + 1; group < kGroups; ++group)
      for (Sequence& piece : held[group].sequences) deliver(piece, group);
    if (options.both) {
      for (std::size_t i = 0; i < secondPass.sequences.size(); ++i) {
        Sequence& piece = secondPass.sequences[i];
        reverseComplement(piece);
        put(piece, secondPassGroups[i]);
      }
    }
    writer.finish();
    if (options.checkTranslations) reportTranslationTally(checked);
  }
};

int run(const Options& options, CharWriter& out, RunMode mode, CharReader* in) {
  // A misspelt format name would otherwise read or write nothing and
  // report success.
  if (!isInputFormat(options.inputFormat)) {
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
  PieceWriter writer(options.outputFormat, out);

  Run run{.options = options, .writer = writer, .translationAlphabet = translationAlphabet};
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
  run.patternSearch.regex = run.search.get();
  run.patternSearch.rules = rules;
  run.patternSearch.bothStrands = options.bothStrands;
  run.patternSearch.handOn = [&run](SequenceSet& pieces) {
    run.emit(kSearch, pieces);
    pieces.sequences.clear();
  };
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
  run.present = {options.whole, run.search != nullptr, run.assignmentSearch != nullptr,
                 run.featureKeys != nullptr, options.translations};
  for (int group = 0; group < kGroups; ++group) {
    if (!run.present[group]) continue;
    if (run.first == kGroups) run.first = group;
    run.last = group;
  }
  // Only pieces are written; a run without anything to cut is most often a
  // conversion that lacks -w. Checking stored translations is a run of its own.
  if (run.first == kGroups && !options.checkTranslations)
    warn("seqcut", "No extraction option given: -w takes whole records; -s, -a, -f and -t cut pieces out.\n");

  // --gff: the annotation is read whole first and held; the records stream.
  Gff3Annotation annotation;
  for (const std::string& file : options.gffFiles) readAnnotation(file, annotation, keys);

  std::unique_ptr<RecordStream> records =
      in != nullptr ? std::make_unique<RecordStream>(*in, options.inputFormat, alphabet, keys)
                    : std::make_unique<RecordStream>(options.operands, options.inputFormat, alphabet, keys,
                                                     options.shard);
  if (!options.gffFiles.empty()) records->attach(annotation);
  // The painted line is read only by -a and by the writers that show it.
  const bool lineRead = options.assignmentPattern || writesAssignment(options.outputFormat);
  records->setPainting(lineRead ? Painting::drawn : Painting::skipped);

  // A line on the terminal while the operands are read (not for an input
  // given in memory).
  ProgressMeter meter;
  startProgress(meter, in == nullptr && progressWanted(options.progress, STDERR_FILENO));
  auto where = [&records] { return records->position(); };
  SequenceSet batch;
  if (mode == RunMode::wholeSet) {
    Sequence record;
    while (records->next(record)) {
      countRecord(meter, record.length, where);
      batch.sequences.push_back(std::move(record));
    }
    endProgress(meter);
    run.cut(batch);
  } else {
    run.keepsRecords = true;
    batch.sequences.resize(1);
    for (;;) {
      if (!records->next(batch.sequences.front())) break;
      countRecord(meter, batch.sequences.front().length, where);
      run.cut(batch);
      // Output that can no longer be written ends the run early.
      if (out.error() != 0) break;
    }
  }
  endProgress(meter);
  run.finish();
  if (!options.gffFiles.empty()) reportUnattachedFeatures(annotation);

  if (!out.flush()) {
    reportError("Cannot write output: %s\n", std::strerror(out.error()));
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
