#include "formats/annotated/genbank.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/diag.h"
#include "core/text.h"
#include "formats/annotated/features.h"
#include "formats/annotated/flat_file.h"

namespace {

constexpr std::size_t kQualifierIndent = 21;
constexpr std::size_t kKeyWidth = 16;

// Consumes up to 21 leading spaces of a line and returns their number; the
// first other character stays unread.
std::size_t readIndent(CharReader& in) {
  std::size_t n = 0;
  while (n < kQualifierIndent) {
    int c = in.get();
    if (c != ' ') {
      in.unget(c);
      break;
    }
    ++n;
  }
  return n;
}

constexpr ByteSet kLineEnd("\n");
// The letters of an ORIGIN line end at its newline or a carriage return.
constexpr ByteSet kLettersEnd("\n\r");

void scanRestOfLine(CharReader& in, LocationScanner& scanner) {
  in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) { scanner.feed({s.data(), s.size()}); });
}

// Reads one feature whose line's leading spaces are consumed. Returns the
// indentation of the line after the feature, whose leading spaces are
// consumed too.
std::size_t readFeature(FeatureList& list, const FeatureKeyTable& keys, CharReader& in) {
  Feature feature;
  feature.keyTable = &keys;

  std::string key;
  for (std::size_t i = 0; i < kKeyWidth; ++i) {
    int c = in.get();
    if (c == '\n' || c == EOF) {
      in.unget(c);
      break;
    }
    key.push_back(static_cast<char>(c));
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  setFeatureKey(feature, keys, key);

  // The location runs on over lines indented by 21 spaces until a qualifier begins.
  LocationScanner scanner;
  scanRestOfLine(in, scanner);
  std::size_t indent;
  while ((indent = readIndent(in)) == kQualifierIndent && in.peek() != '/') scanRestOfLine(in, scanner);
  keepLocationText(feature, scanner.text());
  const LocationNotes notes = scanner.finish(feature);
  if (!notes.otherEntries.empty()) {
    std::string entries;
    for (const std::string& entry : notes.otherEntries) {
      if (!entries.empty()) entries += ", ";
      entries += entry;
    }
    const char* name = keyName(feature);
    warn("readGenbank", "Feature '%s' has segments in entry %s; they are left out.\n", name != nullptr ? name : "",
         entries.c_str());
  }
  const bool keep = checkFeatureLocation(feature, notes);

  std::string qualifiers;
  if (indent == kQualifierIndent) {
    readRestOfLine(in, qualifiers);
    while ((indent = readIndent(in)) == kQualifierIndent) {
      qualifiers.push_back('\n');
      readRestOfLine(in, qualifiers);
    }
  }
  feature.qualifiers = std::move(qualifiers);
  if (keep) list.items.push_back(std::move(feature));
  return indent;
}

// What a line of a record is, told from its first characters.
enum class LineKind { none, other, locus, definition, accession, version, features, origin, recordEnd };

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The kind of the next line, which is left unread; none at the end of the input.
LineKind peekLineKind(CharReader& in) {
  const std::string_view start = in.lookahead(9);
  if (start.empty()) return LineKind::none;
  if (startsWith(start, "LOCUS")) return LineKind::locus;
  if (startsWith(start, "ACCESSION")) return LineKind::accession;
  if (startsWith(start, "DEFINITIO")) return LineKind::definition;
  if (startsWith(start, "VERSION")) return LineKind::version;
  if (startsWith(start, "FEATURES")) return LineKind::features;
  if (startsWith(start, "ORIGIN")) return LineKind::origin;
  if (startsWith(start, "//")) return LineKind::recordEnd;
  return LineKind::other;
}

enum class OriginEnd { input, slash, nextRecord };

// Reads the lines after ORIGIN into codes until a line that begins with '/'
// (its '/' consumed), a "LOCUS" line (the next record's, when "//" is
// missing; left unread) or the end of the input.
OriginEnd readOriginLines(CharReader& in, const Alphabet& alphabet, Codes& codes) {
  for (;;) {
    int c = in.get();
    if (c == EOF) return OriginEnd::input;
    if (c == '/') return OriginEnd::slash;
    in.unget(c);
    if (c == 'L' && startsWith(in.lookahead(5), "LOCUS")) return OriginEnd::nextRecord;

    // Leading spaces, the position number, then letters up to a newline or
    // carriage return; blanks between the letters are skipped.
    while ((c = in.get()) == ' ') {
    }
    while (isDigit(c)) c = in.get();
    in.unget(c);
    const int end = in.scanUntil(kLettersEnd, Stop::consume, [&](std::span<const char> text) {
      appendCodes(codes, alphabet, text, [](char ch) { return isBlank(ch); });
    });
    if (end == EOF) return OriginEnd::input;
  }
}

// The LOCUS line: the first word after "LOCUS" is the name; a later word
// "circular" or "linear" gives the topology.
struct LocusLine {
  std::string name;
  std::optional<Topology> topology;
};

LocusLine readLocusLine(CharReader& in) {
  std::string line;
  readRestOfLine(in, line);
  LocusLine locus;
  locus.name = firstWord(line, 5, " \t\r");
  for (std::size_t at = 5; at < line.size();) {
    std::string word = firstWord(line, at, " \t\r");
    if (word.empty()) break;
    at = line.find(word, at) + word.size();
    if (word == "circular") locus.topology = Topology::circular;
    if (word == "linear") locus.topology = Topology::linear;
  }
  return locus;
}

// The text of a header line after its keyword and of the lines indented
// under it, each without the blanks around it, joined by one blank.
std::string readHeaderText(CharReader& in) {
  std::string line, text;
  readRestOfLine(in, line);
  std::size_t keyword = 0;
  while (keyword < line.size() && !isWhite(line[keyword])) ++keyword;
  text = trimmed(std::string_view(line).substr(keyword));
  while (in.peek() == ' ') {
    line.clear();
    readRestOfLine(in, line);
    const std::string_view more = trimmed(line);
    if (more.empty()) continue;
    if (!text.empty()) text.push_back(' ');
    text.append(more);
  }
  return text;
}

void readTableAfterFeaturesLine(FeatureList& list, const FeatureKeyTable& keys, CharReader& in) {
  skipLine(in);
  std::size_t indent = readIndent(in);
  // A line that does not begin with a space ends the table; its first
  // character was left unread for the next line's test.
  while (indent > 0 && !in.eof()) indent = readFeature(list, keys, in);
}

}  // namespace

void readFeatureTable(FeatureList& list, const FeatureKeyTable& keys, CharReader& in) {
  for (;;) {
    switch (peekLineKind(in)) {
      case LineKind::features:
        readTableAfterFeaturesLine(list, keys, in);
        return;
      case LineKind::other:
      case LineKind::accession:
        skipLine(in);
        break;
      default:
        return;  // the record's letters, its end, the next record or the input's end
    }
  }
}

void readGenbank(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  record = Sequence{};
  record.alphabet = &alphabet;
  if (keys != nullptr) record.features.emplace();
  std::optional<std::string> accession;  // from the first ACCESSION line
  std::string locusName;                 // the first word of the LOCUS line
  bool begun = false;                    // a LOCUS, ACCESSION, FEATURES or ORIGIN line was read

  // The record ends at its "//" line, after its letters, before the next
  // record's LOCUS line or at the end of the input; nothing is taken from
  // beyond it.
  for (bool done = false; !done;) {
    switch (peekLineKind(in)) {
      case LineKind::none:
        in.get();  // marks the input as ended
        done = true;
        break;
      case LineKind::locus:
        if (begun) {
          done = true;  // the next record's first line: this one had no "//" line
          break;
        }
        begun = true;
        {
          LocusLine locus = readLocusLine(in);
          locusName = std::move(locus.name);
          record.topology = locus.topology;
        }
        break;
      case LineKind::definition:
        if (record.definition) {
          skipLine(in);
          break;
        }
        record.definition = readHeaderText(in);
        break;
      case LineKind::version:
        if (record.version) {
          skipLine(in);
          break;
        }
        record.version = readHeaderText(in);
        if (record.version->empty()) record.version.reset();
        break;
      case LineKind::accession:
        begun = true;
        if (accession) {
          skipLine(in);
          break;
        }
        // "ACCESSION" and the spaces after it.
        for (std::size_t i = 0; i < 9; ++i) in.get();
        for (int c = in.get();; c = in.get()) {
          if (c != ' ') {
            in.unget(c);
            break;
          }
        }
        readRestOfLine(in, accession.emplace());
        break;
      case LineKind::features:
        begun = true;
        if (keys != nullptr) {
          readTableAfterFeaturesLine(*record.features, *keys, in);
        } else {
          skipLine(in);
        }
        break;
      case LineKind::origin: {
        begun = true;
        skipLine(in);
        if (readOriginLines(in, alphabet, record.codes) == OriginEnd::slash) skipRecordEnd(in);
        done = true;
        break;
      }
      case LineKind::recordEnd:
        if (!begun) {
          skipLine(in);  // a stray "//" holds no record
          break;
        }
        skipRecordEnd(in);
        done = true;
        break;
      case LineKind::other:
        skipLine(in);
        break;
    }
  }
  record.length = static_cast<std::uint32_t>(record.codes.size());
  if (!begun) return;  // no record: the name stays unset
  // The primary accession, the first of the line, names the record.
  std::string primary = accession ? firstWord(*accession, 0, " \t\r;") : std::string();
  if (!primary.empty()) {
    record.name = std::move(primary);
  } else {
    if (locusName.empty()) warn("readGenbank", "Record without ACCESSION line or LOCUS name gets an empty name.\n");
    record.name = std::move(locusName);
  }
}

void readGenbank(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  readNamedRecords(set, in, [&](Sequence& record) { readGenbank(record, alphabet, keys, in); });
}
