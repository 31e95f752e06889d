#include "formats/annotated/embl.h"

#include <array>

#include "core/diag.h"
#include "formats/annotated/genbank.h"

namespace {

// Which bytes the alphabet knows as a symbol, in upper case or in lower case.
// The NUL byte counts as found: it stands for the end of the symbols.
std::array<bool, 256> knownLetters(const Alphabet& alphabet) {
  std::array<bool, 256> known{};
  known[0] = true;
  for (char symbol : alphabet.symbols) {
    unsigned char c = static_cast<unsigned char>(symbol);
    known[c] = true;
    if (c >= 'A' && c <= 'Z') known[c - 'A' + 'a'] = true;
    if (c >= 'a' && c <= 'z') known[c - 'a' + 'A'] = true;
  }
  return known;
}

// Reads the lines after SQ into codes until a line that begins with '/'
// (true, with that '/' consumed) or the end of the input (false). Blanks and
// the digits of the position counts are skipped.
bool readSequenceLines(Sequence& record, const std::array<bool, 256>& known, CharReader& in) {
  const Alphabet& alphabet = *record.alphabet;
  for (;;) {
    int c = in.get();
    if (c == EOF) return false;
    if (c == '/') return true;
    in.unget(c);
    for (bool lineDone = false; !lineDone;) {
      std::span<const char> w = in.window();
      if (w.empty()) return false;
      const unsigned char* text = reinterpret_cast<const unsigned char*>(w.data());
      std::size_t i = 0;
      for (; i < w.size(); ++i) {
        unsigned char ch = text[i];
        if (ch == '\n' || ch == '\r') {
          lineDone = true;
          ++i;
          break;
        }
        if (ch == ' ' || ch == '\t' || (ch >= '0' && ch <= '9')) continue;
        if (known[ch]) {
          record.codes.push_back(alphabet.lookup[ch]);
        } else {
          warn("readGenbank", "Unknown letter '%c' replaced with '%c' in sequence %s.\n", ch,
               alphabet.symbolOf(0), record.name->c_str());
          record.codes.push_back(0);
        }
      }
      in.advance(i);
    }
  }
}

void readEmbl(Sequence& record, const Alphabet& alphabet, const std::array<bool, 256>& known,
              const FeatureKeyTable* keys, CharReader& in) {
  record = Sequence{};
  record.alphabet = &alphabet;
  if (!findLineStartingWith(in, "AC   ")) return;
  int c;
  while ((c = in.get()) == ' ') {
  }
  in.unget(c);
  std::string name;
  readRestOfLine(in, name);
  record.name = std::move(name);
  // Feature tables of EMBL files are not read: the list stays empty.
  if (keys != nullptr) record.features.emplace();

  if (!findLineStartingWith(in, "SQ   ")) return;
  skipLine(in);
  bool ended = readSequenceLines(record, known, in);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  if (ended) skipRecordEnd(in);
}

}  // namespace

void readEmbl(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  readEmbl(record, alphabet, knownLetters(alphabet), keys, in);
}

void readEmbl(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  const std::array<bool, 256> known = knownLetters(alphabet);
  while (!in.eof()) {
    set.sequences.emplace_back();
    readEmbl(set.sequences.back(), alphabet, known, keys, in);
    // Text after the last record without an AC line is no record.
    if (!set.sequences.back().name) set.sequences.pop_back();
  }
}
