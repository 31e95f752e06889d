#include "formats/plain/pir.h"

#include <string>

#include "core/wrap.h"
#include "formats/plain/fasta.h"

namespace {

constexpr ByteSet kHeaderMark(">");
constexpr ByteSet kLineEnd("\n");
constexpr ByteSet kSequenceEnd("*");

}  // namespace

LeadIn readPir(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  startRecord(record, alphabet, Carries::comment);
  auto appendTo = [](std::string& text) {
    return [&text](std::span<const char> s) { text.append(s.data(), s.size()); };
  };

  const LeadIn leadIn = skipToHeaderMark(in);  // text before the header is dropped
  if (!leadIn.found) return leadIn;
  in.scanUntil(kLineEnd, Stop::consume, appendTo(*record.name));
  // The sequence text runs to the first '*', consumed; blanks, TABs and line
  // ends are not positions, a '>' is.
  in.scanUntil(kSequenceEnd, Stop::consume,
               [&](std::span<const char> s) { appendSymbols(s, alphabet, record.codes, Layout::white); });
  record.length = static_cast<std::uint32_t>(record.codes.size());
  in.get();  // the character after the '*', normally its line end
  in.scanUntil(kHeaderMark, Stop::leave, appendTo(*record.comment));
  return leadIn;
}

void readPir(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  while (!in.eof()) {
    Sequence record;
    if (readPir(record, alphabet, in).found) set.sequences.push_back(std::move(record));
  }
}

void writePir(const Sequence& record, CharWriter& out, std::uint32_t width) {
  out.put('>');
  if (record.name)
    for (char c : *record.name) out.put(c == '\r' || c == '\n' ? ' ' : c);

  const std::uint32_t length = spelledLength(record);
  if (length != 0) writeWrappedCodes(out, *record.alphabet, record.codes.data(), length, width);
  out.write("*\n", 2);

  if (record.assignment) {
    const std::string& assignment = *record.assignment;
    std::uint32_t size = record.length;
    if (size > assignment.size()) size = static_cast<std::uint32_t>(assignment.size());
    writeWrapped(out, size, width, [&](std::uint32_t k) { return assignment[k]; });
    out.write("*\n", 2);
  }

  if (record.comment && !record.comment->empty()) {
    // A '>' would start a record when the output is read back.
    for (char c : *record.comment) out.put(c == '>' ? ' ' : c);
    if (record.comment->back() != '\n') out.put('\n');
  }
}

void writePir(const SequenceSet& set, CharWriter& out, std::uint32_t width) {
  for (const Sequence& record : set.sequences) writePir(record, out, width);
}
