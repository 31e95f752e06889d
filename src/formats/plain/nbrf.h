// NBRF (standard PIR) format: a ">XX;NAME" header with a two-letter entry
// type, one title line, then the sequence text ended by '*'.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

/// Reads the next record; false when no '>' is left (text before the header
/// is skipped). The header ">XX;NAME" gives the type XX, kept in `nbrfType`,
/// and the name NAME (up to the first blank; the rest of the header line is
/// dropped); a header without the "XX;" gives the name alone and no type.
/// The next line is the title, kept whole as the comment (a '*' in it is text);
/// a line starting with '>' is not taken as a title. The sequence runs to the
/// first '*' (consumed, with the rest of its line) or to the next '>' (left
/// for the next record) or the end; blanks, TABs, line ends and digits are
/// not positions. `assignment` and `features` stay none.
bool readNbrf(Sequence& record, const Alphabet& alphabet, CharReader& in);
/// Appends every record of the input.
void readNbrf(SequenceSet& set, const Alphabet& alphabet, CharReader& in);

/// The type written for a record: its own `nbrfType` when it has one of two
/// characters, else "P1" for a protein, "DL" for DNA, "RL" for RNA, told by
/// the alphabet, or for alphabets that are neither (ascii, binary,
/// alphanumeric) by the letters: DNA when all of them are among ACGTN, RNA
/// among ACGUN (U and no T), protein otherwise and when there are none.
std::string_view nbrfTypeOf(const Sequence& record);

/// Writes ">XX;NAME" (blanks, TABs and LFs in the name as '_', CRs left out),
/// the comment as the title line (line ends as blanks; an empty line when
/// there is none), then the symbols in lines of `width` with '*' right after
/// the last one (on a line of its own when there are no positions).
void writeNbrf(const Sequence& record, CharWriter& out, std::uint32_t width);
void writeNbrf(const SequenceSet& set, CharWriter& out, std::uint32_t width);
