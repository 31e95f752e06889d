// Text laid out in lines for the writers: symbols wrapped to a width, free
// text broken into indented lines or at blanks, names written as one word and
// header lines cut to a width.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/char_writer.h"

/// A line width that never breaks a line: each sequence on one line.
inline constexpr std::uint32_t kOneLine = UINT32_MAX;

/// Writes `length` characters, an LF before the first of every `width` (so
/// each line starts on a fresh line after whatever came before); charAt(k)
/// gives the character of position k. A width of 0 is taken as 1. Symbols go
/// out through a local buffer, not one put() each.
template <class CharAt>
void writeWrapped(CharWriter& out, std::uint32_t length, std::uint32_t width, CharAt charAt) {
  if (width == 0) width = 1;
  char buffer[8192];
  std::size_t n = 0;
  std::uint64_t k = 0;
  while (k < length) {
    if (n == sizeof buffer) {
      out.write(buffer, n);
      n = 0;
    }
    buffer[n++] = '\n';
    std::uint64_t lineEnd = std::min<std::uint64_t>(length, k + width);
    while (k < lineEnd) {
      std::uint64_t take = std::min<std::uint64_t>(sizeof buffer - n, lineEnd - k);
      for (std::uint64_t i = 0; i < take; ++i) buffer[n++] = charAt(static_cast<std::uint32_t>(k++));
      if (n == sizeof buffer) {
        out.write(buffer, n);
        n = 0;
      }
    }
  }
  out.write(buffer, n);
}

/// Writes the spelling of `length` codes as writeWrapped does, a line at a
/// time.
void writeWrappedCodes(CharWriter& out, const Alphabet& alphabet, const std::uint8_t* codes,
                       std::uint32_t length, std::uint32_t width);

/// When a line that holds its full `room` of characters ends.
enum class FullLine {
  endsAtOnce,     // as soon as it is full, even when no character follows
  endsWhenMore,   // only when another character of the same line follows
};

/// Writes free text in lines of at most `room` characters (0 is taken as 1):
/// carriage returns are left out, each LF of the text ends a line, and every
/// line after the first starts with `indent`. The caller writes what comes
/// before the first line and the LF after the last.
void writeIndentedText(CharWriter& out, std::string_view text, std::string_view indent, std::size_t room,
                       FullLine full);

/// Writes a comment as "# " lines: each of its own lines on a line of its own,
/// carriage returns left out, and a line ended once it holds `width`
/// characters (the "# " counts; at least one character a line). The first
/// "# " is the caller's.
void writeHashComment(CharWriter& out, std::string_view comment, std::size_t width);

/// Writes each line of `text` (carriage returns left out; at least one line,
/// even for empty text) as `lead` followed by the line, broken at the last
/// blank that lets a piece fit in `room` characters (0 is taken as 1), or cut
/// at `room` where no blank past the first character does; a blank a line is
/// broken at is not written. Every output line ends in LF; one without text is
/// `lead` without its trailing blanks.
void writeWordWrapped(CharWriter& out, std::string_view text, std::string_view lead, std::size_t room);

/// writeNameWord for any name: in runs between the bytes it changes.
std::size_t writeNameWordByRuns(CharWriter& out, std::string_view name, std::size_t most);
/// Writes `name` as one word: carriage returns are left out and blanks, TABs
/// and LFs written as '_'; at most `most` characters. Returns how many were
/// written.
inline std::size_t writeNameWord(CharWriter& out, std::string_view name, std::size_t most = std::string_view::npos) {
  // Most names fit and hold no blank, TAB, CR or LF: one copy, without a call.
  static constexpr ByteSet kWhite(" \t\r\n");
  if (name.size() <= most && kWhite.find(name.data(), name.size()) == name.size()) {
    out.write(name.data(), name.size());
    return name.size();
  }
  return writeNameWordByRuns(out, name, most);
}
/// The same word, appended to a string.
void appendNameWord(std::string& to, std::string_view name);

/// Writes a header line without its LF, at most `width` characters (0 is
/// taken as 1): `mark`, the name as one word, then a blank and the comment
/// with its LFs as blanks (CRs kept), cut where the width is reached.
void writeCutHeader(CharWriter& out, char mark, const std::optional<std::string>& name,
                    const std::optional<std::string>& comment, std::size_t width);
/// The same header line, whole.
void writeHeader(CharWriter& out, char mark, const std::optional<std::string>& name,
                 const std::optional<std::string>& comment);
