#include "formats/plain/nbrf.h"

#include <string>

#include "core/text.h"
#include "core/wrap.h"
#include "formats/plain/fasta.h"

namespace {

constexpr ByteSet kHeaderMark(">");
constexpr ByteSet kLineEnd("\n");
constexpr ByteSet kRecordEnd("*>");

// DNA, RNA or protein by the letters themselves, for alphabets that say nothing.
std::string_view typeByLetters(const Sequence& record) {
  const Alphabet& alphabet = *record.alphabet;
  const std::uint32_t length = spelledLength(record);
  bool sawT = false, sawU = false, sawLetter = false;
  for (std::uint32_t k = 0; k < length; ++k) {
    char c = asciiUpper(alphabet.symbolOf(record.codes[k]));
    if (!isAsciiLetter(c)) continue;
    sawLetter = true;
    if (c == 'T') {
      sawT = true;
    } else if (c == 'U') {
      sawU = true;
    } else if (c != 'A' && c != 'C' && c != 'G' && c != 'N') {
      return "P1";
    }
  }
  if (!sawLetter || (sawT && sawU)) return "P1";
  return sawU ? "RL" : "DL";
}

}  // namespace

bool readNbrf(Sequence& record, const Alphabet& alphabet, CharReader& in) {
  startRecord(record, alphabet, Carries::comment);
  if (in.skipUntil(kHeaderMark, Stop::consume) == EOF) return false;

  std::string header;
  appendLineWithoutCr(in, header);
  std::string_view rest = header;
  if (rest.size() >= 3 && rest[2] == ';') {
    record.nbrfType.assign(rest.substr(0, 2));
    rest.remove_prefix(3);
  }
  std::size_t from = 0;
  while (from < rest.size() && isBlank(rest[from])) ++from;
  std::size_t to = from;
  while (to < rest.size() && !isBlank(rest[to])) ++to;
  record.name->assign(rest.substr(from, to - from));

  // A header straight followed by the next one has neither title nor letters.
  if (in.peek() != '>') appendLineWithoutCr(in, *record.comment);
  // The sequence text runs to the first '*' (consumed with the rest of its
  // line) or '>' (left for the next record) or the end of the input; the
  // position numbers some files carry are layout.
  int end = in.scanUntil(kRecordEnd, Stop::leave, [&](std::span<const char> s) {
    appendSymbols(s, alphabet, record.codes, Layout::whiteAndDigits);
  });
  if (end == '*') in.skipUntil(kLineEnd, Stop::consume);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  return true;
}

void readNbrf(SequenceSet& set, const Alphabet& alphabet, CharReader& in) {
  Sequence record;
  while (readNbrf(record, alphabet, in)) set.sequences.push_back(std::move(record));
}

std::string_view nbrfTypeOf(const Sequence& record) {
  if (record.nbrfType.size() == 2) return record.nbrfType;
  const Alphabet* alphabet = record.alphabet;
  if (alphabet == nullptr) return "P1";
  if (alphabet->isProtein && !alphabet->isNucleic) return "P1";
  if (alphabet->isNucleic && !alphabet->isProtein)
    return alphabet->symbols.find('U') != std::string::npos ? "RL" : "DL";
  return typeByLetters(record);
}

void writeNbrf(const Sequence& record, CharWriter& out, std::uint32_t width) {
  out.put('>');
  out.write(nbrfTypeOf(record));
  out.put(';');
  // The reader ends the name at the first blank.
  if (record.name) writeNameWord(out, *record.name);
  out.put('\n');
  if (record.comment)
    for (char c : *record.comment) {
      if (c == '\r') continue;
      out.put(c == '\n' ? ' ' : c);
    }

  const std::uint32_t length = spelledLength(record);
  if (length == 0)
    out.put('\n');
  else
    writeWrappedCodes(out, *record.alphabet, record.codes.data(), length, width);
  out.write("*\n", 2);
}

void writeNbrf(const SequenceSet& set, CharWriter& out, std::uint32_t width) {
  for (const Sequence& record : set.sequences) writeNbrf(record, out, width);
}
