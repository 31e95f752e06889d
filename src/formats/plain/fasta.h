// FASTA format: ">name comment" header lines and wrapped sequence text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/text.h"
#include "core/sequence.h"

/// Reads one record: text up to the first '>' is skipped, the header gives the
/// name (its first word; blanks and TABs after the '>' are skipped) and the
/// comment (both always present), and the sequence runs to the
/// next '>' (left for the next record) or the end. Without any '>' the record
/// has an empty name, an empty comment and no positions.
void readFasta(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends records until the end of the input; every record read stays.
void readFasta(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

/// What sequence text holds between positions besides blanks, TABs, CRs
/// and LFs.
enum class Layout { white, whiteAndDigits };

/// Converts sequence text to codes, appending them to `codes`: blanks, TABs,
/// CRs and LFs (and digits, under Layout::whiteAndDigits) are not positions;
/// every other byte is one, through the alphabet's lookup.
void appendSymbols(std::span<const char> text, const Alphabet& alphabet, Codes& codes, Layout layout);

/// Appends the rest of the line to `text` without its CRs, consuming the LF.
inline void appendLineWithoutCr(CharReader& in, std::string& text) {
  static constexpr ByteSet kLineEnd("\n");
  in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) { appendWithoutCr(text, {s.data(), s.size()}); });
}

/// Empties a record for the next one a text reader reads into it: it then
/// holds what Sequence{} does but for `alphabet` and a present, empty name and
/// comment. The room of its name, comment and codes is kept.
inline void startTextRecord(Sequence& record, const Alphabet& alphabet) {
  record.alphabet = &alphabet;
  record.length = 0;
  record.codes.clear();
  if (record.name) record.name->clear();
  else record.name.emplace();
  if (record.comment) record.comment->clear();
  else record.comment.emplace();
  record.assignment.reset();
  record.features.reset();
  record.assignmentKind = AssignmentKind::track;
  record.origin.reset();
  record.nbrfType.clear();
}

/// Writes the header line cut to `width` characters, then the symbols in
/// lines of `width`.
void writeFasta(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeFasta(const SequenceSet& set, CharWriter& out, std::uint16_t width);

/// Writes the spelling of `length` codes as writeWrapped does, a line at a
/// time.
void writeWrappedCodes(CharWriter& out, const Alphabet& alphabet, const std::uint8_t* codes,
                       std::uint32_t length, std::uint16_t width);

/// Writes `length` characters, an LF before the first of every `width`
/// (so each line starts on a fresh line after whatever came before);
/// charAt(k) gives the character of position k. Symbols go out through a
/// local buffer, not one put() each.
template <class CharAt>
void writeWrapped(CharWriter& out, std::uint32_t length, std::uint16_t width, CharAt charAt) {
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
