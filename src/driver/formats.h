// The formats the program reads and writes, one row each: its names, its
// reader, its writer and how --help lists it. Reader and writer dispatch, the
// format lines of --help and the fuzz entry's writers all come from this one
// table; a new format is a new row (and its reader or writer functions).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"
#include "core/wrap.h"
#include "driver/format_guess.h"
#include "driver/shard.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/gff3.h"
#include "formats/plain/fastq.h"
#include "formats/plain/stats.h"

/// What a reader is handed for one operand.
struct ReadContext {
  const Alphabet& alphabet;
  FeatureKeyTable* keys;
  CharReader& in;
  FastqContext& fastq;     // the operand's line count and first fault, for FASTQ
  Gff3Input& gff3;         // the annotation a GFF3 input holds while its records stream
  std::string_view format; // the name that selected the reader, as the table spells it
  RecordsRead given = RecordsRead::none;  // whether this operand gave a record before
  bool firstRecord = false; // no record has been read from the operand yet
};

/// What a format does with each record after its reader.
enum class FollowUp { none, paint, number };

/// Whether a record of no positions that ends the input is a record.
enum class TrailingEmpty { kept, dropped };

struct ReaderEntry {
  /// Fills the record; false when the input held no further record.
  bool (*read)(ReadContext&, Sequence&);
  FollowUp followUp;
  TrailingEmpty trailingEmpty;
  std::optional<RecordStart> split;  // how --shard finds its records; none: it cannot split the format
  std::string_view opens;            // how every record's first line begins, where the format fixes it
  std::string_view title;            // the format as summaries name it ("FASTA", "GenBank")
};

/// What a writer keeps between the pieces of a run.
struct WriterState {
  CharWriter& out;
  std::uint16_t width;      // 0: the format's default
  std::uint64_t count = 0;  // pieces taken
  SequenceSet kept;         // pieces kept for finish
  Gff3Output gff3;          // GFF3: feature lines and sequences until finish
  std::optional<std::uint32_t> lineWidth;  // --line-width of the wrapping writers; 0: one line
  std::size_t operand = 0;  // index of the input operand the piece being written was cut from
  StatsOutput stats;        // stats: the tallies of every operand until finish
  std::uint16_t widthOr(std::uint16_t fallback) const { return width != 0 ? width : fallback; }
  /// The width of sequence lines of a writer that wraps them: the line width
  /// asked for (kOneLine for 0), else widthOr(fallback).
  std::uint32_t lineWidthOr(std::uint16_t fallback) const {
    if (!lineWidth) return widthOr(fallback);
    return *lineWidth == 0 ? kOneLine : *lineWidth;
  }
};

/// Whether a writer writes each piece as it comes or needs the whole result
/// (a header with the count, a table of every piece) before it writes.
enum class Delivery { perPiece, wholeResult };

/// Whether the writer's output shows the assignment line of its pieces (as a
/// track, column or quality line).
enum class AssignmentLine { hidden, shown };

/// What a writer that needs the whole result makes of the two passes of -B
/// (the pieces, then their reverse complements): each pass a result of its
/// own (a count, a PHYLIP data set each), or both passes in one file (GFF3,
/// whose file is one document with its sequences at the end).
enum class Passes { apart, together };

struct WriterEntry {
  void (*write)(const Sequence&, WriterState&);  // each piece in turn
  void (*finish)(WriterState&);                  // after the last piece (of each pass apart); may be null
  Delivery delivery;
  AssignmentLine assignment;
  Passes passes = Passes::apart;
  /// For a writer that needs the whole result but keeps of it only a tally
  /// that parts of the pieces can each keep and that adds up (the count):
  /// adds what `part`, the state of the same writer given other pieces of
  /// the run, tallied to `whole`, whose finish then writes the sum. Null for
  /// a writer that keeps more (the pieces, a table by operand).
  void (*addTally)(WriterState& whole, const WriterState& part) = nullptr;
};

struct FormatEntry {
  /// Every name that selects the format, compared without regard to case;
  /// the first is its own name. --help lists them in this order.
  std::span<const std::string_view> names;
  const ReaderEntry* reader;  // null: not an input format
  const WriterEntry* writer;  // null: not an output format
  /// How --help lists the names, where not one by one ("ssa1..ssa9").
  std::string_view helpNames = {};
};

/// Every format, in the order --help lists them. No name belongs to two rows.
std::span<const FormatEntry> formatTable();

/// A reader or writer found by name, with the name as the table spells it.
template <typename Entry>
struct Found {
  const Entry* entry;
  std::string_view name;
};

/// The reader or writer a name selects (any case); none for an unknown name.
std::optional<Found<ReaderEntry>> findReader(std::string_view format);
std::optional<Found<WriterEntry>> findWriter(std::string_view format);

enum class Direction { input, output };

/// Every name that selects a reader (input) or a writer (output), in table order.
std::vector<std::string_view> formatNames(Direction direction);

/// The own name of every format with a reader (input) or a writer (output).
std::vector<std::string_view> formatOwnNames(Direction direction);

/// The formats of one direction as --help lists them: the names of each
/// format (or its helpNames) in table order, `defaultName` followed by
/// " (default)" (a default that is no format's name first), separated by ", ", broken into lines of at most `width`
/// characters; the first line starts with `lead`, the others with as many
/// spaces.
std::string formatHelp(Direction direction, std::string_view lead, std::string_view defaultName,
                       std::size_t width);
