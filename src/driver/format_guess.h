// Finding an operand's format from its first bytes (a run without -I), and
// telling the user that an operand seems to be in another format than the
// one it is read as (-I), from its first line and whether it gave records.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The -I value (any case), and the default, that has each operand's format
/// found from its first bytes.
inline constexpr std::string_view kFormatFromContent = "auto";
bool isFormatFromContent(std::string_view format);

/// How much of an operand a look at its start holds.
enum class HeadEnd {
  open,   // more bytes may follow
  full,   // no more can be looked at, but the operand goes on
  whole,  // the operand ends here
};

/// The input format the start of an operand shows, as the format table
/// spells it: the first format in table order whose records open as the
/// first line with text does (ReaderEntry::opens), a keyword such as "LOCUS"
/// as a word of its own, and '@' only when a sequence line (no blank or TAB
/// in it) and a line that begins with '+' follow (or a sequence line that
/// runs past all that can be looked at). Today that is "fasta" for '>',
/// "fastq", "gb" for "LOCUS", "embl" for "ID   " and "gff3" for
/// "##gff-version"; anything else (an empty operand included) is "tab".
/// Lines of blanks, TABs and CRs before it are skipped, as the readers skip
/// them. None while `head` is open and too short to tell.
std::optional<std::string_view> formatOfStart(std::string_view head, HeadEnd end);

/// The format of an operand found from its start (see formatOfStart).
/// `look(n)` gives the next n bytes of the operand without taking them
/// (fewer where it ends; at most `limit` are asked for). The look grows a
/// byte past what was seen each time, so a terminal or a slow pipe is read
/// no further than the answer needs.
std::string_view formatFromContent(const std::function<std::string_view(std::size_t)>& look,
                                   std::size_t limit);

/// Whether reading an operand gave any record.
enum class RecordsRead { none, some };

/// What the driver saw of one operand.
struct OperandLook {
  std::string_view operand;    // as given; "-" is standard input
  std::string_view firstLine;  // see firstLineOf; "" when the operand holds only white space
  RecordsRead records = RecordsRead::some;
};

/// The first line of `start` (the first bytes of an operand) that holds more
/// than blanks, TABs and CRs, without its line end; "" when there is none.
/// A line cut off by the end of `start` is returned as far as it goes.
std::string_view firstLineOf(std::string_view start);

/// The warning to give for an operand read with input format `format`, or
/// none. The first line is recognised as the start of another format when it
/// begins with "LOCUS" (GenBank), "ID   " (EMBL), '>' (FASTA, or NBRF for
/// ">XX;"), '@' (FASTQ) or "##gff-version" (GFF3). That is told whenever the
/// format cannot start its records so; formats whose records also start with
/// '>' (fasta, fsa, pir, nbrf, ssa, ssa1..ssa9, how) are told about '>' only
/// when nothing was read. An operand with text that gives no record is told
/// even when its start is not recognised. Unknown format names are never told.
/// The text is one line, ending in LF, naming the operand and the likely -I
/// value; it goes out through warn("readInput", ...).
std::optional<std::string> formatGuessWarning(std::string_view format, const OperandLook& look);

/// The warning for an operand read in the format found from its start
/// (formatOfStart), or none: a first line such as ">P1;CRAB_ANAPL" is read
/// as FASTA but is how every PIR (NBRF) entry begins, whose title line the
/// FASTA reader would take for sequence. One line ending in LF, naming the
/// operand and the -I value to use; it goes out through warn("readInput", ...).
std::optional<std::string> foundFormatWarning(std::string_view found, const OperandLook& look);
