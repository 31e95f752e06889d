#include "driver/format_guess.h"

#include <span>

#include "core/alphabet.h"
#include "core/text.h"
#include "driver/formats.h"
#include "driver/input.h"

namespace {

// How a first line starts, what that start says about the file, and which
// input formats may start their records so.
struct Start {
  std::string_view prefix;
  std::string_view format;     // the -I value to suggest
  std::string_view shown;      // the format's name in the message
  bool shared;                 // a start several formats have: told only when nothing was read
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The start the first line shows, if it is one of the known ones.
std::optional<Start> startOf(std::string_view line) {
  // "LOCUS" stands alone as the first word of a GenBank record.
  if (startsWith(line, "LOCUS") && (line.size() == 5 || isBlankOrCr(line[5])))
    return Start{"LOCUS", "gb", "GenBank", false};
  if (startsWith(line, "ID   ")) return Start{"ID   ", "embl", "EMBL", false};
  if (startsWith(line, "##gff-version")) return Start{"##gff-version", "gff3", "GFF3", false};
  if (startsWith(line, "@")) return Start{"@", "fastq", "FASTQ", false};
  // ">P1;" and the like: the entry type of a standard PIR (NBRF) file.
  if (line.size() >= 4 && line[0] == '>' && line[3] == ';' && !isBlankOrCr(line[1]) && !isBlankOrCr(line[2]))
    return Start{">", "nbrf", "PIR (NBRF)", true};
  if (startsWith(line, ">")) return Start{">", "fasta", "FASTA", true};
  return std::nullopt;
}

// True when records of `format` may begin as `start` does.
bool mayStartSo(std::string_view format, const Start& start) {
  std::optional<Found<ReaderEntry>> reader = findReader(format);
  return reader && !reader->entry->opens.empty() && reader->entry->opens == start.prefix;
}

// True when both names select the same reader.
bool sameReader(std::string_view a, std::string_view b) {
  std::optional<Found<ReaderEntry>> first = findReader(a), second = findReader(b);
  return first && second && first->entry == second->entry;
}

std::string shownName(std::string_view operand) {
  return operand == "-" ? std::string("standard input") : std::string(operand);
}

}  // namespace

std::string_view firstLineOf(std::string_view start) {
  while (!start.empty()) {
    std::size_t end = start.find('\n');
    std::string_view line = start.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool blank = true;
    for (char c : line) blank = blank && isBlankOrCr(c);
    if (!blank) return line;
    if (end == std::string_view::npos) break;
    start.remove_prefix(end + 1);
  }
  return {};
}

std::optional<std::string> formatGuessWarning(std::string_view format, const OperandLook& look) {
  if (!isInputFormat(format)) return std::nullopt;
  const std::string operand = shownName(look.operand);
  const std::string given(format);
  const bool nothing = look.records == RecordsRead::none;
  std::optional<Start> start = startOf(look.firstLine);

  // A start the format has too is told only when nothing was read, and then
  // only when it points to another format of that start.
  bool mismatch = false;
  if (start) {
    if (!mayStartSo(format, *start))
      mismatch = true;
    else if (start->shared)
      mismatch = nothing && !sameReader(start->format, format);
  }
  if (mismatch) {
    const std::string shown(start->shown), suggested(start->format);
    if (nothing)
      return "No record read from " + operand + " as " + given + "; it starts like " + shown +
             ", try -I " + suggested + ".\n";
    return operand + " starts like " + shown + ", not like " + given + " input; try -I " +
           suggested + ".\n";
  }
  if (nothing && !look.firstLine.empty())
    return "No record read from " + operand + " as " + given + ".\n";
  return std::nullopt;
}
