#include "formats/annotated/embl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/diag.h"
#include "core/text.h"
#include "formats/annotated/features.h"
#include "formats/annotated/flat_file.h"

namespace {

// What a byte of a sequence line stands for: the code of a letter the
// alphabet knows (as a symbol, in upper case or in lower case; the NUL byte
// counts as known: it stands for the end of the symbols), or one of these.
constexpr std::int16_t kSkipped = -1;  // blanks and the digits of the position counts
constexpr std::int16_t kUnknown = -2;  // stored as code 0, with a warning
using LetterTable = std::array<std::int16_t, 256>;

LetterTable letterTable(const Alphabet& alphabet) {
  std::array<bool, 256> known{};
  known[0] = true;
  for (char symbol : alphabet.symbols) {
    unsigned char c = static_cast<unsigned char>(symbol);
    known[c] = true;
    known[static_cast<unsigned char>(asciiLower(symbol))] = true;
    known[static_cast<unsigned char>(asciiUpper(symbol))] = true;
  }
  LetterTable table{};
  for (int c = 0; c < 256; ++c) table[c] = known[c] ? alphabet.lookup[c] : kUnknown;
  for (int c = '0'; c <= '9'; ++c) table[c] = kSkipped;
  table[' '] = table['\t'] = kSkipped;
  return table;
}

// The first two characters of the next line, both left unread (EOF where the
// input ends; at its end the input is marked as ended).
struct LineCode {
  int first = EOF;
  int second = EOF;
  bool is(const char (&code)[3]) const { return first == code[0] && second == code[1]; }
};

LineCode peekLineCode(CharReader& in) {
  const std::string_view start = in.lookahead(2);
  LineCode code;
  if (start.empty()) {
    in.get();
    return code;
  }
  code.first = static_cast<unsigned char>(start[0]);
  if (start.size() > 1) code.second = static_cast<unsigned char>(start[1]);
  return code;
}

// The GenBank layout of a feature table behind each line's "FT": the key in
// columns 6-21, location and qualifiers from column 22.
constexpr std::size_t kQualifierColumn = 21;  // 0-based
constexpr std::size_t kKeyWidth = 16;

// Collects the features of FT lines one line at a time, as the GenBank reader
// does for its indented lines, with the same warnings.
struct FeatureTableReader {
  FeatureList* list = nullptr;  // none: FT lines are skipped
  const FeatureKeyTable* keys = nullptr;
  bool open = false;           // a feature is being read
  bool inQualifiers = false;   // its location is complete
  Feature feature;
  LocationScanner scanner;
  std::string qualifiers;
  bool quoteOpen = false;      // the qualifiers so far hold an odd number of '"'
};

std::string_view withoutCarriageReturn(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

void finishFeature(FeatureTableReader& table) {
  if (!table.open) return;
  table.open = false;
  keepLocationText(table.feature, table.scanner.text());
  Feature& feature = table.feature;
  const LocationNotes notes = table.scanner.finish(feature);
  const bool keep = checkFeatureLocation(feature, notes);
  feature.qualifiers = std::move(table.qualifiers);
  table.qualifiers.clear();
  table.quoteOpen = false;
  if (keep) table.list->items.push_back(std::move(feature));
  feature = Feature{};
}

void startFeature(FeatureTableReader& table, std::string_view key, std::string_view location) {
  table.open = true;
  table.inQualifiers = false;
  Feature& feature = table.feature;
  feature.keyTable = table.keys;
  setFeatureKey(feature, *table.keys, key);
  table.scanner.feed(location);
}

// One FT line, without its newline.
void readFeatureLine(FeatureTableReader& table, std::string_view line) {
  std::size_t indent = 2;  // "FT" stands where GenBank has two blanks
  while (indent < kQualifierColumn && indent < line.size() && line[indent] == ' ') ++indent;
  if (indent < kQualifierColumn) {
    const std::string_view body = withoutCarriageReturn(line.substr(indent));
    if (body.empty()) return;  // a blank FT line carries nothing
    finishFeature(table);
    std::string_view key = body.substr(0, kKeyWidth);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    startFeature(table, key, body.size() > kKeyWidth ? body.substr(kKeyWidth) : std::string_view());
    return;
  }
  if (!table.open) return;  // a continuation without a key line before it
  const std::string_view text = line.substr(kQualifierColumn);
  if (!table.inQualifiers && (text.empty() || text[0] != '/')) {
    table.scanner.feed(withoutCarriageReturn(text));
    return;
  }
  if (table.inQualifiers) table.qualifiers.push_back('\n');
  table.inQualifiers = true;
  table.qualifiers.append(text);
  if (std::count(text.begin(), text.end(), '"') % 2 != 0) table.quoteOpen = !table.quoteOpen;
}

// True when the next line is blank (nothing but blanks) and stands inside a
// quoted qualifier value: it belongs to the value and does not end the
// feature.
bool blankLineInsideQuote(const FeatureTableReader& table, CharReader& in) {
  if (!table.open || !table.quoteOpen) return false;
  for (char c : in.lookahead(128)) {
    if (c == '\n') return true;
    if (!isBlankOrCr(c)) return false;
  }
  return false;
}

enum class SequenceEnd { input, slash, nextRecord };

// The letters of a sequence line end at its newline or a carriage return.
constexpr ByteSet kLettersEnd("\n\r");
constexpr ByteSet kLineEnd("\n");

// Stores the letters of `text` (a piece of one sequence line without its end).
void storeLetters(std::span<const char> text, Sequence& record, const LetterTable& letters) {
  // The letters are written straight into room made for all of them.
  Codes& codes = record.codes;
  const std::size_t base = codes.size();
  if (base + text.size() > codes.capacity()) codes.reserve(std::max(base + text.size(), 2 * codes.capacity()));
  codes.resizeUninitialized(base + text.size());
  std::uint8_t* out = codes.data() + base;
  std::size_t n = 0;
  for (char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    const std::int16_t action = letters[byte];
    if (action >= 0) {
      out[n++] = static_cast<std::uint8_t>(action);
    } else if (action == kUnknown) {
      warn("readGenbank", "Unknown letter '%c' replaced with '%c' in sequence %s.\n", byte,
           record.alphabet->symbolOf(0), record.name->c_str());
      out[n++] = 0;
    }
  }
  codes.resize(base + n);
}

// True when the next line lies whole in the next 128 bytes (sequence lines
// are about 80) and holds no carriage return but perhaps one just before its
// newline: its letters then run to the newline, found by the faster one-byte
// scan. Looking ahead waits for those bytes or the input's end.
bool plainLineAhead(CharReader& in) {
  const std::string_view ahead = in.lookahead(128);
  const std::size_t newline = ahead.find('\n');
  if (newline == std::string_view::npos) return false;
  const std::size_t cr = ahead.find('\r');
  return cr >= newline - (newline > 0 ? 1 : 0);
}

// Reads the lines after SQ into codes until a line that begins with '/' (its
// '/' consumed), a line that begins with "ID" (the next record's, when "//" is
// missing; left unread) or the end of the input. Blanks and the digits of the
// position counts are skipped; a carriage return ends a line's letters.
SequenceEnd readSequenceLines(Sequence& record, const LetterTable& letters, CharReader& in) {
  for (;;) {
    const int c = in.get();
    if (c == EOF) return SequenceEnd::input;
    if (c == '/') return SequenceEnd::slash;
    in.unget(c);
    if (c == 'I' && in.lookahead(2) == "ID") return SequenceEnd::nextRecord;
    const bool plain = plainLineAhead(in);
    const int end = in.scanUntil(plain ? kLineEnd : kLettersEnd, Stop::consume, [&](std::span<const char> text) {
      if (plain && text.back() == '\r') text = text.first(text.size() - 1);
      storeLetters(text, record, letters);
    });
    if (end == EOF) return SequenceEnd::input;
  }
}

// The first word after "ID" and its blanks, up to a blank or ';'.
std::string idLineName(std::string_view line) { return firstWord(line, 2, " \t\r;"); }

// The primary accession: the first word of the AC line, without its ';'.
std::string acLineName(std::string_view line) { return firstWord(line, 2, " \t\r;"); }

// The fields of an ID line, separated by ';': "circular" or "linear" (alone
// or before the molecule, as in the older "circular DNA") gives the
// topology, "SV n" the sequence version.
void readIdFields(std::string_view line, Sequence& record, std::optional<std::string>& version) {
  std::size_t at = line.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = line.find(';', at + 1);
    const std::string_view field =
        trimmed(line.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    const std::string word = firstWord(field, 0, " \t\r.");
    if (word == "circular") record.topology = Topology::circular;
    if (word == "linear") record.topology = Topology::linear;
    if (field.starts_with("SV ")) {
      const std::string number = firstWord(field, 3, " \t\r");
      if (!number.empty()) version = number;
    }
    at = next;
  }
}

void readEmbl(Sequence& record, const Alphabet& alphabet, const LetterTable& letters,
              const FeatureKeyTable* keys, CharReader& in) {
  record = Sequence{};
  record.alphabet = &alphabet;
  FeatureTableReader table;
  if (keys != nullptr) {
    table.list = &record.features.emplace();
    table.keys = keys;
  }
  std::optional<std::string> accession;  // from the first AC line
  std::optional<std::string> idName;     // from the ID line, when it names anything
  std::optional<std::string> sequenceVersion;  // the ID line's "SV n"
  bool inDescription = false;            // the last line read was a DE line
  bool begun = false;                    // an ID, AC, FT or SQ line was read
  auto settleName = [&] {
    if (!record.name)
      record.name = accession && !accession->empty() ? *accession : idName ? *idName : std::string();
  };

  std::string line;
  for (;;) {
    const LineCode code = peekLineCode(in);
    if (code.first == EOF) break;
    if (code.is("FT")) {
      begun = true;
      if (table.list == nullptr) {
        skipLine(in);
        continue;
      }
      line.clear();
      readRestOfLine(in, line);
      readFeatureLine(table, line);
      continue;
    }
    if (blankLineInsideQuote(table, in)) {
      skipLine(in);  // a blank line adds nothing to the value
      continue;
    }
    finishFeature(table);
    if (!code.is("DE")) inDescription = false;
    if (code.is("ID")) {
      if (begun) break;  // the next record begins: this one had no "//" line
      line.clear();
      readRestOfLine(in, line);
      if (line.size() > 2 && line[2] != ' ' && line[2] != '\t' && line[2] != '\r') continue;  // not an ID line
      begun = true;
      std::string name = idLineName(line);
      if (!name.empty()) idName = std::move(name);
      readIdFields(line, record, sequenceVersion);
      continue;
    }
    if (code.is("//")) {
      if (!begun) {
        skipLine(in);
        continue;
      }
      skipRecordEnd(in);
      break;
    }
    if (code.is("AC") || code.is("SQ")) {
      line.clear();
      readRestOfLine(in, line);
      if (line.starts_with("AC   ")) {
        begun = true;
        if (!accession || accession->empty()) accession = acLineName(line);
      } else if (line.starts_with("SQ   ")) {
        begun = true;
        settleName();
        SequenceEnd end = readSequenceLines(record, letters, in);
        if (end == SequenceEnd::slash) skipRecordEnd(in);
        break;
      }
      continue;
    }
    if (code.is("DE")) {
      line.clear();
      readRestOfLine(in, line);
      const std::string_view text = trimmed(std::string_view(line).substr(2));
      if (record.definition && !inDescription) continue;  // only the first block of DE lines
      std::string& description = record.definition ? *record.definition : record.definition.emplace();
      if (!description.empty() && !text.empty()) description.push_back(' ');
      description.append(text);
      inDescription = true;
      continue;
    }
    skipLine(in);
  }
  finishFeature(table);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  if (!begun) {
    record.name.reset();
    return;
  }
  settleName();
  if (sequenceVersion && accession && !accession->empty()) record.version = *accession + "." + *sequenceVersion;
  if (!accession && !idName) warn("readGenbank", "Record without AC or ID line gets an empty name.\n");
}

}  // namespace

void readEmbl(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  readEmbl(record, alphabet, letterTable(alphabet), keys, in);
}

void readEmbl(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  const LetterTable letters = letterTable(alphabet);
  readNamedRecords(set, in, [&](Sequence& record) { readEmbl(record, alphabet, letters, keys, in); });
}
