#include "driver/output.h"

#include <optional>

bool isOutputFormat(std::string_view format) { return findWriter(format).has_value(); }

bool writesAssignment(std::string_view format) {
  std::optional<Found<WriterEntry>> found = findWriter(format);
  return found && found->entry->assignment == AssignmentLine::shown;
}

std::vector<std::string_view> outputFormatNames() { return formatNames(Direction::output); }

PieceWriter::PieceWriter(std::string_view format, CharWriter& out, std::uint16_t width)
    : state_{out, width, 0, {}, {}} {
  if (std::optional<Found<WriterEntry>> found = findWriter(format)) entry_ = found->entry;
}

void PieceWriter::write(const Sequence& piece) {
  ++state_.count;
  if (entry_ != nullptr) entry_->write(piece, state_);
}

void PieceWriter::finish() {
  if (entry_ != nullptr && entry_->finish != nullptr) entry_->finish(state_);
}

void writeSet(const SequenceSet& set, std::string_view format, CharWriter& out, std::uint16_t width) {
  PieceWriter writer(format, out, width);
  for (const Sequence& piece : set.sequences) writer.write(piece);
  writer.finish();
}
