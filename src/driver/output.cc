#include "driver/output.h"

#include <optional>

bool isOutputFormat(std::string_view format) { return findWriter(format).has_value(); }

bool writesAssignment(std::string_view format) {
  std::optional<Found<WriterEntry>> found = findWriter(format);
  return found && found->entry->assignment == AssignmentLine::shown;
}

std::vector<std::string_view> outputFormatNames() { return formatNames(Direction::output); }

PieceWriter::PieceWriter(std::string_view format, CharWriter& out, std::uint16_t width,
                         std::optional<std::uint32_t> lineWidth)
    : state_{out, width, 0, {}, {}, lineWidth, 0, {}} {
  if (std::optional<Found<WriterEntry>> found = findWriter(format)) entry_ = found->entry;
}

void PieceWriter::describeOperands(std::vector<InputOperand> operands) {
  state_.stats.operands = std::move(operands);
}

void PieceWriter::write(const Sequence& piece, std::size_t operand) {
  ++state_.count;
  state_.operand = operand;
  if (entry_ != nullptr) entry_->write(piece, state_);
}

void PieceWriter::endPass() {
  if (entry_ == nullptr || entry_->passes == Passes::together) return;
  finish();
  state_.count = 0;
  state_.kept.sequences.clear();
}

void PieceWriter::finish() {
  if (entry_ != nullptr && entry_->finish != nullptr) entry_->finish(state_);
}

void PieceWriter::addTally(const PieceWriter& part) {
  if (tallies()) entry_->addTally(state_, part.state_);
}

void writeSet(const SequenceSet& set, std::string_view format, CharWriter& out, std::uint16_t width) {
  PieceWriter writer(format, out, width);
  for (const Sequence& piece : set.sequences) writer.write(piece);
  writer.finish();
}
