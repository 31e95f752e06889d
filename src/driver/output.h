// Writing pieces in the format the output name selects.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/char_writer.h"
#include "core/sequence.h"
#include "driver/formats.h"

/// True when the format name selects a writer.
bool isOutputFormat(std::string_view format);
/// Every name that selects a writer, in table order.
std::vector<std::string_view> outputFormatNames();
/// True when the format's writer shows the assignment line of its pieces
/// (as a track, column or quality line); false for an unknown name.
bool writesAssignment(std::string_view format);

/// Takes the pieces of a run one at a time. Formats that write each record on
/// its own write it at once; those that need the whole result (PHYLIP's
/// header, the count) keep what they need until finish().
class PieceWriter {
 public:
  /// An unknown name writes nothing. Width 0 means the format's default;
  /// a line width (--line-width, 0: one line) sets the sequence lines of the
  /// formats that wrap them (FASTA, PIR, NBRF) and no other.
  PieceWriter(std::string_view format, CharWriter& out, std::uint16_t width = 0,
              std::optional<std::uint32_t> lineWidth = std::nullopt);
  /// Names the input operands, for the writers that summarise each (stats).
  void describeOperands(std::vector<InputOperand> operands);
  /// Takes a piece cut from input operand `operand` (an index into the
  /// operands described).
  void write(const Sequence& piece, std::size_t operand = 0);
  /// Ends the first of two passes over the result (-B): a writer that keeps
  /// its passes apart writes the first now (a count, a PHYLIP data set), one
  /// that writes both together (GFF3) goes on.
  void endPass();
  /// Writes what was kept; call once, after the last piece.
  void finish();
  /// Whether the writer's whole result is a tally that writers of the same
  /// format given parts of the pieces can keep apart and add up (a count).
  bool tallies() const { return entry_ != nullptr && entry_->addTally != nullptr; }
  /// Adds what `part` (a writer of the same format, given other pieces of the
  /// run) tallied; before finish(). Only for a writer that tallies().
  void addTally(const PieceWriter& part);

 private:
  const WriterEntry* entry_ = nullptr;  // null: an unknown format, which writes nothing
  WriterState state_;
};

/// Writes the whole set in the named format; width 0 means the format's
/// default. An unknown name writes nothing.
void writeSet(const SequenceSet& set, std::string_view format, CharWriter& out, std::uint16_t width);
