#include "formats/annotated/genbank.h"

#include <cstring>

#include "core/diag.h"
#include "formats/annotated/features.h"

bool findLineStartingWith(CharReader& in, std::string_view keyword) {
  char start[9];
  const std::size_t size = keyword.size() < sizeof start ? keyword.size() : sizeof start;
  for (;;) {
    std::size_t n = in.readLineStart(start, size);
    if (n == 0) return false;
    if (n == size && std::memcmp(start, keyword.data(), size) == 0) return true;
    // readLineStart stops after a newline: a short line is already behind us.
    if (start[n - 1] != '\n') skipLine(in);
  }
}

void skipLine(CharReader& in) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const void* newline = std::memchr(w.data(), '\n', w.size());
    if (newline != nullptr) {
      in.advance(static_cast<const char*>(newline) - w.data() + 1);
      return;
    }
    in.advance(w.size());
  }
}

void readRestOfLine(CharReader& in, std::string& text) {
  for (;;) {
    std::span<const char> w = in.window();
    if (w.empty()) return;
    const void* newline = std::memchr(w.data(), '\n', w.size());
    if (newline != nullptr) {
      std::size_t n = static_cast<std::size_t>(static_cast<const char*>(newline) - w.data());
      text.append(w.data(), n);
      in.advance(n + 1);
      return;
    }
    text.append(w.data(), w.size());
    in.advance(w.size());
  }
}

void skipRecordEnd(CharReader& in) {
  skipLine(in);
  int c;
  do {
    c = in.get();
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  in.unget(c);
}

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

void scanRestOfLine(CharReader& in, LocationScanner& scanner) {
  for (int c = in.get(); c != '\n' && c != EOF; c = in.get()) scanner.feed(static_cast<char>(c));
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
  bool known = false;
  feature.key = findFeatureKey(keys, key, &known);
  if (!known) {
    warn("readGenbank", "Unknown feature type '%s' replaced with '%s'.\n", key.c_str(),
         keys.empty() ? "" : keys.names[0].c_str());
  }

  // The location runs on over lines indented by 21 spaces until a qualifier begins.
  LocationScanner scanner;
  scanRestOfLine(in, scanner);
  std::size_t indent;
  while ((indent = readIndent(in)) == kQualifierIndent && in.peek() != '/') scanRestOfLine(in, scanner);
  scanner.finish(feature);
  const bool keep = !feature.segments.empty();
  if (!keep) {
    const char* name = keyName(feature);
    warn("readGenbank", "No location in feature '%s'.\n", name != nullptr ? name : "");
  } else if (hasInvalidRange(feature)) {
    warn("readGenbank", "Invalid range %lu-%lu.\n",
         static_cast<unsigned long>(feature.segments.front().start),
         static_cast<unsigned long>(feature.segments.back().end));
  }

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

// Reads the lines after ORIGIN into codes. Returns true when a line beginning
// with '/' (or "LOCUS", the next record's first line when "//" is missing)
// ended them, with that line's first characters consumed; false at the end of
// the input.
bool readOriginLines(CharReader& in, const Alphabet& alphabet, Codes& codes) {
  static constexpr char kLocus[] = "LOCUS";
  enum class Part { indent, number, letters };
  for (;;) {
    int c = in.get();
    if (c == EOF) return false;
    if (c == '/') return true;
    Part part = Part::indent;
    if (c == 'L') {
      std::size_t matched = 1;
      int next = EOF;
      while (matched < 5 && (next = in.get()) == kLocus[matched]) ++matched;
      if (matched == 5) return true;
      // Not a LOCUS line: what matched so far are letters of this line.
      for (std::size_t i = 0; i < matched; ++i)
        codes.push_back(alphabet.lookup[static_cast<unsigned char>(kLocus[i])]);
      in.unget(next);
      part = Part::letters;
    } else {
      in.unget(c);
    }

    // Leading spaces, the position number, then letters up to a newline or
    // carriage return; blanks between the letters are skipped.
    for (bool lineDone = false; !lineDone;) {
      std::span<const char> w = in.window();
      if (w.empty()) return false;
      const unsigned char* text = reinterpret_cast<const unsigned char*>(w.data());
      std::size_t i = 0;
      for (; i < w.size(); ++i) {
        unsigned char ch = text[i];
        if (part == Part::indent) {
          if (ch == ' ') continue;
          part = Part::number;
        }
        if (part == Part::number) {
          if (ch >= '0' && ch <= '9') continue;
          part = Part::letters;
        }
        if (ch == '\n' || ch == '\r') {
          lineDone = true;
          ++i;
          break;
        }
        if (ch != ' ' && ch != '\t') codes.push_back(alphabet.lookup[ch]);
      }
      in.advance(i);
    }
  }
}

}  // namespace

void readFeatureTable(FeatureList& list, const FeatureKeyTable& keys, CharReader& in) {
  if (!findLineStartingWith(in, "FEATURES")) return;
  skipLine(in);
  std::size_t indent = readIndent(in);
  // A line that does not begin with a space ends the table; its first
  // character was left unread for the ORIGIN search.
  while (indent > 0 && !in.eof()) indent = readFeature(list, keys, in);
}

void readGenbank(Sequence& record, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  record = Sequence{};
  record.alphabet = &alphabet;
  if (!findLineStartingWith(in, "ACCESSION")) return;
  int c;
  while ((c = in.get()) == ' ') {
  }
  in.unget(c);
  std::string name;
  readRestOfLine(in, name);
  record.name = std::move(name);

  if (keys != nullptr) {
    record.features.emplace();
    readFeatureTable(*record.features, *keys, in);
  }

  if (!findLineStartingWith(in, "ORIGIN")) return;
  skipLine(in);
  bool ended = readOriginLines(in, alphabet, record.codes);
  record.length = static_cast<std::uint32_t>(record.codes.size());
  if (ended) skipRecordEnd(in);
}

void readGenbank(SequenceSet& set, const Alphabet& alphabet, const FeatureKeyTable* keys, CharReader& in) {
  while (!in.eof()) {
    set.sequences.emplace_back();
    readGenbank(set.sequences.back(), alphabet, keys, in);
    // Text after the last record without an ACCESSION line is no record.
    if (!set.sequences.back().name) set.sequences.pop_back();
  }
}
