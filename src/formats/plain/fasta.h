// FASTA format: ">name comment" header lines and wrapped sequence text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/text.h"
#include "core/wrap.h"
#include "core/sequence.h"

/// What a reader met on its way to the header line of a record.
struct LeadIn {
  bool found = true;         // a header line came; false: the input ended first
  bool skippedText = false;  // text other than white space stood before it and was not read
};

/// Skips up to and past the next '>' (the mark of a header line in FASTA,
/// PIR and SSA), telling what was skipped.
LeadIn skipToHeaderMark(CharReader& in);

/// Reads one record: text up to the first '>' is skipped, the header gives the
/// name (its first word; blanks and TABs after the '>' are skipped) and the
/// comment (both always present), and the sequence runs to the
/// next '>' (left for the next record) or the end. Without any '>' there is
/// no record (`found` false): the record has an empty name, an empty comment
/// and no positions. Only the first record of an input can have skipped text.
LeadIn readFasta(Sequence& record, const Alphabet& alphabet, CharReader& in);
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

/// Writes the whole header line (">", the name as one word, and a blank and
/// the comment when there is one), then the symbols in lines of `width`
/// (kOneLine: all on one line).
void writeFasta(const Sequence& record, CharWriter& out, std::uint32_t width);
void writeFasta(const SequenceSet& set, CharWriter& out, std::uint32_t width);
