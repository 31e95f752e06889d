#include "driver/format_guess.h"

#include <algorithm>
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

// The start the first line shows, if it is one of the known ones.
std::optional<Start> startOf(std::string_view line) {
  // "LOCUS" stands alone as the first word of a GenBank record.
  if (line.starts_with("LOCUS") && (line.size() == 5 || isBlankOrCr(line[5])))
    return Start{"LOCUS", "gb", "GenBank", false};
  if (line.starts_with("ID   ")) return Start{"ID   ", "embl", "EMBL", false};
  if (line.starts_with("##gff-version")) return Start{"##gff-version", "gff3", "GFF3", false};
  if (line.starts_with("@")) return Start{"@", "fastq", "FASTQ", false};
  // ">P1;" and the like: the entry type of a standard PIR (NBRF) file.
  if (line.size() >= 4 && line[0] == '>' && line[3] == ';' && !isBlankOrCr(line[1]) && !isBlankOrCr(line[2]))
    return Start{">", "nbrf", "PIR (NBRF)", true};
  if (line.starts_with(">")) return Start{">", "fasta", "FASTA", true};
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

// What an operand whose start shows no format is read as.
constexpr std::string_view kPlainFormat = "tab";

bool blankLine(std::string_view line) {
  for (char c : line)
    if (!isBlankOrCr(c)) return false;
  return true;
}

// A FASTQ sequence line: no blank or TAB in it (a CR may end it).
bool sequenceLine(std::string_view line) { return line.find_first_of(" \t") == std::string_view::npos; }

// Whether the FASTQ header that `head` starts with is followed by a
// sequence line and a line beginning with '+'; none while an open head is
// too short to tell. A sequence line that runs past all that can be looked
// at counts.
std::optional<bool> fastqFollows(std::string_view head, HeadEnd end) {
  const bool open = end == HeadEnd::open;
  const std::size_t eol = head.find('\n');
  if (eol == std::string_view::npos) return open ? std::nullopt : std::optional<bool>(false);
  const std::string_view rest = head.substr(eol + 1);
  const std::size_t eol2 = rest.find('\n');
  if (!sequenceLine(rest.substr(0, eol2))) return false;
  if (eol2 == std::string_view::npos) return open ? std::nullopt : std::optional<bool>(end == HeadEnd::full);
  const std::string_view third = rest.substr(eol2 + 1);
  if (third.empty()) return open ? std::nullopt : std::optional<bool>(false);
  return third[0] == '+';
}

}  // namespace

bool isFormatFromContent(std::string_view format) { return equalsIgnoreCase(format, kFormatFromContent); }

std::optional<std::string_view> formatOfStart(std::string_view head, HeadEnd end) {
  const bool open = end == HeadEnd::open;
  // Skip the blank lines; a blank run at the end of an open head may still
  // turn into text.
  for (;;) {
    std::size_t eol = head.find('\n');
    if (!blankLine(head.substr(0, eol))) break;
    if (eol == std::string_view::npos) {
      if (open) return std::nullopt;
      return kPlainFormat;
    }
    head.remove_prefix(eol + 1);
  }
  const std::size_t eol = head.find('\n');
  const bool lineComplete = eol != std::string_view::npos || !open;
  const std::string_view line = head.substr(0, eol);
  // The formats whose records open in a fixed way, in table order, so that
  // of those that open with '>' FASTA is found.
  for (const FormatEntry& format : formatTable()) {
    if (format.reader == nullptr || format.reader->opens.empty()) continue;
    const std::string_view prefix = format.reader->opens;
    if (line.size() < prefix.size()) {
      // Cut off before the whole prefix could be seen.
      if (!lineComplete && prefix.starts_with(line)) return std::nullopt;
      continue;
    }
    if (!line.starts_with(prefix)) continue;
    // A keyword ("LOCUS") is a word of its own.
    if (isAsciiLetter(prefix.back())) {
      if (line.size() == prefix.size() && !lineComplete) return std::nullopt;
      if (line.size() > prefix.size() && !isBlankOrCr(line[prefix.size()])) continue;
    }
    // A tab line may begin with '@' too.
    if (prefix == "@") {
      std::optional<bool> fastq = fastqFollows(head, end);
      if (!fastq) return std::nullopt;
      if (!*fastq) continue;
    }
    return format.names.front();
  }
  return kPlainFormat;
}

std::string_view formatFromContent(const std::function<std::string_view(std::size_t)>& look,
                                   std::size_t limit) {
  std::size_t want = 1;
  for (;;) {
    std::string_view head = look(want);
    HeadEnd end = head.size() < want ? HeadEnd::whole : head.size() >= limit ? HeadEnd::full : HeadEnd::open;
    if (std::optional<std::string_view> format = formatOfStart(head, end)) return *format;
    want = std::min(head.size() + 1, limit);
  }
}

std::string_view firstLineOf(std::string_view start) {
  while (!start.empty()) {
    std::size_t end = start.find('\n');
    std::string_view line = start.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!blankLine(line)) return line;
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

std::optional<std::string> foundFormatWarning(std::string_view found, const OperandLook& look) {
  std::optional<Start> start = startOf(look.firstLine);
  if (!start || found != "fasta" || start->format != "nbrf") return std::nullopt;
  return shownName(look.operand) + " starts like " + std::string(start->shown) + ", read as fasta; try -I " +
         std::string(start->format) + ".\n";
}
