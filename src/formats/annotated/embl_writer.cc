#include "formats/annotated/embl_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/text.h"
#include "core/wrap.h"
#include "formats/annotated/features.h"
#include "formats/annotated/flat_writer.h"

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kTextColumn = 5;        // after "DE   ", "FT   " and the like
constexpr std::string_view kQualifierIndent = "FT                   ";

// The ID line's first field must be one word without ';': semicolons are
// left out and each run of blanks inside the name becomes one '_'.
void writeIdWord(const std::string& name, CharWriter& out) {
  bool pendingBlank = false;
  bool wroteAny = false;
  for (char c : name) {
    if (c == ';') continue;
    if (isWhite(c)) {
      pendingBlank = wroteAny;
      continue;
    }
    if (pendingBlank) out.put('_');
    pendingBlank = false;
    out.put(c);
    wroteAny = true;
  }
}

// The sequence version the ID line gives: the digits after the last '.' of
// the record's version ("X56734.2" gives 2), else 1.
std::string sequenceVersionOf(const Sequence& record) {
  if (!record.version) return "1";
  const std::string& version = *record.version;
  const std::size_t dot = version.rfind('.');
  if (dot == std::string::npos) return "1";
  std::size_t end = dot + 1;
  while (end < version.size() && isDigit(version[end])) ++end;
  return end > dot + 1 ? version.substr(dot + 1, end - dot - 1) : std::string("1");
}

const char* moleculeOf(const Alphabet& alphabet) {
  if (alphabet.isProtein) return "protein";
  if (alphabet.isNucleic && alphabet.symbols.find('U') != std::string::npos) return "unassigned RNA";
  return "unassigned DNA";
}

// The feature table: each entry's key and location as the GenBank table lays
// them out (the same location texts and breaks), with "FT" in the first two
// columns, then its qualifiers.
void writeFeatureTable(const Sequence& record, std::uint32_t length, CharWriter& out) {
  out.write("FH   Key             Location/Qualifiers\nFH\n");
  if (length > 0 && !hasSourceFeature(record)) {
    out.write("FT   source          1..");
    out.number(length);
    out.put('\n');
  }
  if (!record.features || record.features->items.empty()) return;
  CharWriter entries;
  std::size_t done = 0;
  for (const Feature& feature : record.features->items) {
    if (feature.segments.empty()) continue;
    Feature located = feature;
    located.qualifiers.reset();
    writeFeatureEntry(located, entries);
    const std::string& text = entries.text();
    // Every line of an entry begins with at least five blanks.
    while (done < text.size()) {
      std::size_t newline = text.find('\n', done);
      if (newline == std::string::npos) newline = text.size();
      out.write("FT");
      if (done + 2 < newline) out.write(text.data() + done + 2, newline - done - 2);
      out.put('\n');
      done = newline + 1;
    }
    if (feature.qualifiers && !feature.qualifiers->empty()) {
      // Qualifier lines from column 22, each line of the text broken after
      // 59 characters so that no line passes column 80.
      writeQualifierLines(out, *feature.qualifiers, kQualifierIndent, FullLine::endsWhenMore);
    }
  }
}

void writeSequenceHeader(const Sequence& record, std::uint32_t length, CharWriter& out) {
  out.write("SQ   Sequence ");
  out.number(length);
  if (record.alphabet != nullptr && record.alphabet->isProtein) {
    out.write(" AA;\n");
    return;
  }
  const BaseCounts counts = countBases(record, length);
  const unsigned long other = length - counts.a - counts.c - counts.g - counts.t;
  out.printf(" BP; %lu A; %lu C; %lu G; %lu T; %lu other;\n", counts.a, counts.c, counts.g, counts.t, other);
}

// Sixty lower-case letters per line in groups of ten after five blanks, the
// number of letters up to the line's end right-aligned to column 80.
void writeSequenceLines(const Sequence& record, std::uint32_t length, CharWriter& out) {
  const Alphabet& alphabet = *record.alphabet;
  char line[96];
  for (std::uint32_t first = 0; first < length; first += 60) {
    const std::uint32_t last = std::min<std::uint32_t>(length, first + 60);
    std::memset(line, ' ', 70);
    putLowerCaseGroups(line + 4, alphabet, record.codes.data() + first, last - first);
    int n = std::snprintf(line + 70, sizeof line - 70, "%10lu\n", static_cast<unsigned long>(last));
    out.write(line, 70 + static_cast<std::size_t>(n));
  }
}

}  // namespace

void writeEmbl(const Sequence& record, CharWriter& out) {
  const std::uint32_t length = spelledLength(record);
  const bool protein = record.alphabet != nullptr && record.alphabet->isProtein;
  const std::string name = record.name.value_or(std::string());

  out.write("ID   ");
  writeIdWord(name, out);
  out.write("; SV ");
  out.write(sequenceVersionOf(record));
  out.write(record.topology == Topology::circular ? "; circular; " : "; linear; ");
  out.write(record.alphabet != nullptr ? moleculeOf(*record.alphabet) : "unassigned DNA");
  out.write("; STD; UNC; ");
  out.number(length);
  out.write(protein ? " AA.\nXX\n" : " BP.\nXX\n");

  // The name as it is, so that reading the record back gives it again.
  out.write("AC   ");
  for (char c : name) {
    if (c == '\r') continue;
    out.put(c == '\n' || c == '\t' ? ' ' : c);
  }
  out.write("\nXX\n");

  if (record.definition && !record.definition->empty()) {
    writeWordWrapped(out, *record.definition, "DE   ", kLineWidth - kTextColumn);
    out.write("XX\n");
  } else if (record.comment) {
    // One DE line per line of the comment, wrapped at a blank where one lets
    // the line end by column 80, else cut at column 80.
    writeWordWrapped(out, *record.comment, "DE   ", kLineWidth - kTextColumn);
    out.write("XX\n");
  }

  writeFeatureTable(record, length, out);
  out.write("XX\n");
  writeSequenceHeader(record, length, out);
  writeSequenceLines(record, length, out);
  out.write("//\n");
}

void writeEmbl(const SequenceSet& set, CharWriter& out) {
  for (const Sequence& record : set.sequences) writeEmbl(record, out);
}
