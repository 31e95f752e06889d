// FASTQ format: "@name comment", sequence lines, a '+' line, quality lines.
#pragma once

#include <cstdint>
#include <string>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"

/// How many lines a record may take: any number of sequence and quality
/// lines, or at most one of each (a file split by --shard, whose borders are
/// sound only in that layout).
enum class FastqLines { any, oneEach };

/// What the FASTQ reader keeps between records of one input: the name the
/// input is shown by, the lines read so far, and the first fault found.
struct FastqContext {
  std::string source;        // the operand as messages show it
  std::uint64_t line = 0;    // lines consumed so far
  std::string error;         // "SOURCE line N: ..." once a record was malformed
  std::string header;        // scratch for the header line, kept for its capacity
  std::string plus;          // scratch for the '+' line
  std::string commentRoom;   // the room of the last comment, for the next record's
  FastqLines lines = FastqLines::any;
};

/// Reads the next record: a header line beginning with '@' (the first word is
/// the name, the rest after blanks and TABs the comment, absent when empty),
/// sequence lines up to a line beginning with '+' (what follows the '+' is
/// ignored), then quality lines until they hold as many characters as the
/// sequence. The quality becomes the assignment, of kind quality. LF and
/// CR LF line ends are accepted, a last line may lack its LF, and blank lines
/// before a header (or at the end) are skipped. A quality line may begin with
/// '@'; a sequence line may not (it shows that a '+' line is missing).
/// Returns false at the end of the input, and false with `context.error` set
/// when a record is malformed (no '@' where a header must start, no '+' line,
/// a '+' line that repeats a title other than the header's (or its name), a blank or TAB
/// in a sequence line, a quality character outside '!' to '~', quality
/// shorter or longer than the sequence, the input ending inside a record, or
/// under FastqLines::oneEach a second sequence or quality line); the record
/// then holds whatever was read of it. What the record held is dropped; the
/// capacity of its texts is kept for the next record.
bool readFastq(Sequence& record, const Alphabet& alphabet, CharReader& in, FastqContext& context);
/// Appends records until the end of the input or the first malformed record
/// (which is not appended). Returns false with `context.error` set on a fault.
bool readFastq(SequenceSet& set, const Alphabet& alphabet, CharReader& in, FastqContext& context);

/// Writes "@NAME" (then a blank and the comment when the comment is not
/// empty), the symbols on one line, a bare "+" line and the assignment on one
/// line. Blanks, TABs and LFs in the name are written as '_' and CRs left out;
/// LFs and CRs in the comment are written as blanks. A record without an
/// assignment gets 'I' (Phred 40) at every position.
void writeFastq(const Sequence& record, CharWriter& out);
void writeFastq(const SequenceSet& set, CharWriter& out);
