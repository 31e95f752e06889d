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
#include "driver/shard.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/gff3.h"
#include "formats/plain/fastq.h"

/// What a reader is handed for one operand.
struct ReadContext {
  const Alphabet& alphabet;
  FeatureKeyTable* keys;
  CharReader& in;
  FastqContext& fastq;     // the operand's line count and first fault, for FASTQ
  Gff3Input& gff3;         // the annotation a GFF3 input holds while its records stream
  std::string_view format; // the name that selected the reader, as the table spells it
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
};

/// What a writer keeps between the pieces of a run.
struct WriterState {
  CharWriter& out;
  std::uint16_t width;      // 0: the format's default
  std::uint64_t count = 0;  // pieces taken
  SequenceSet kept;         // pieces kept for finish
  Gff3Output gff3;          // GFF3: feature lines and sequences until finish
  std::uint16_t widthOr(std::uint16_t fallback) const { return width != 0 ? width : fallback; }
};

/// Whether a writer writes each piece as it comes or needs the whole result
/// (a header with the count, a table of every piece) before it writes.
enum class Delivery { perPiece, wholeResult };

/// Whether the writer's output shows the assignment line of its pieces (as a
/// track, column or quality line).
enum class AssignmentLine { hidden, shown };

struct WriterEntry {
  void (*write)(const Sequence&, WriterState&);  // each piece in turn
  void (*finish)(WriterState&);                  // after the last piece; may be null
  Delivery delivery;
  AssignmentLine assignment;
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
/// " (default)", separated by ", ", broken into lines of at most `width`
/// characters; the first line starts with `lead`, the others with as many
/// spaces.
std::string formatHelp(Direction direction, std::string_view lead, std::string_view defaultName,
                       std::size_t width);
