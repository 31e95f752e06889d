#include "formats/annotated/genbank_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text.h"
#include "core/wrap.h"
#include "formats/annotated/features.h"
#include "formats/annotated/flat_writer.h"

namespace {

// Sixty lower-case letters per line in groups of ten, after the position of
// the line's first letter right-aligned in nine columns.
void writeOrigin(const Sequence& record, CharWriter& out) {
  out.write("ORIGIN");
  const std::uint32_t length = spelledLength(record);
  char line[80];
  for (std::uint32_t first = 0; first < length; first += 60) {
    const int n = std::snprintf(line, sizeof line, "\n%9lu", static_cast<unsigned long>(first) + 1);
    const std::uint32_t count = std::min<std::uint32_t>(length - first, 60);
    const char* end =
        putLowerCaseGroups(line + n, *record.alphabet, record.codes.data() + first, count);
    out.write(line, static_cast<std::size_t>(end - line));
  }
}

struct MoleculeKind {
  const char* unit;  // "bp" or "aa"
  const char* type;  // columns 48-53, left-aligned
};

// Nucleic alphabets tell DNA from RNA by their U; proteins are counted in aa
// and carry no molecule type. The alphabets of plain bytes hold whatever was
// read (or translated): a letter that no nucleotide code uses, or a stop '*',
// makes the record a protein; anything else in a GenBank file is nearly
// always DNA.
MoleculeKind moleculeKind(const Sequence& record) {
  const Alphabet* alphabet = record.alphabet;
  const MoleculeKind protein{"aa", ""};
  if (alphabet != nullptr && alphabet->isProtein) return protein;
  if (alphabet != nullptr && alphabet->isNucleic) {
    const bool rna = alphabet->symbols.find('U') != std::string::npos && alphabet->symbols.find('T') == std::string::npos;
    return {"bp", rna ? "RNA" : "DNA"};
  }
  if (alphabet != nullptr) {
    std::array<bool, 256> seen{};
    for (std::uint8_t code : record.codes) seen[code] = true;
    for (int code = 0; code < 256; ++code) {
      if (!seen[code]) continue;
      const char c = asciiUpper(alphabet->symbolOf(static_cast<std::uint8_t>(code)));
      if (c != '\0' && std::strchr("EFIJLOPQZ*", c) != nullptr) return protein;
    }
  }
  return {"bp", "DNA"};
}

// The LOCUS line in the columns of the GenBank release notes: name in 13-28,
// length right-aligned to column 40, unit in 42-43, molecule type from 48,
// topology from 56, division in 65-67, date in 69-79. A name longer than 16
// characters takes the room the length does not need, so the columns after
// the length stay in place as long as there is room at all. The division and
// the date are fixed so that the same input always gives the same bytes.
void writeLocusLine(const Sequence& record, CharWriter& out) {
  std::string name;
  if (record.name) appendNameWord(name, *record.name);
  const std::string length = std::to_string(record.length);
  const MoleculeKind kind = moleculeKind(record);
  std::string line = "LOCUS       " + name;
  const std::size_t lengthEnd = 12 + 16 + 1 + 11;  // column 40
  line.push_back(' ');
  if (line.size() + length.size() < lengthEnd) line.append(lengthEnd - line.size() - length.size(), ' ');
  line += length;
  line += " ";
  line += kind.unit;
  line += "    ";
  line += kind.type;
  line.append(6 - std::strlen(kind.type), ' ');
  line += record.topology == Topology::circular ? "  circular UNA 01-JAN-1980\n" : "  linear   UNA 01-JAN-1980\n";
  out.write(line.data(), line.size());
}

// A record's own definition, broken at blanks into lines of 80 columns, the
// lines after the first indented by 12 blanks.
void writeDefinition(const std::string& definition, CharWriter& out) {
  static constexpr std::string_view kIndent = "            ";
  CharWriter lines;
  writeWordWrapped(lines, definition, kIndent, 80 - kIndent.size());
  const std::string& text = lines.text();
  out.write("DEFINITION  ");
  out.write(std::string_view(text).substr(std::min(text.size(), kIndent.size())));
}

}  // namespace

void writeGenbank(const Sequence& record, CharWriter& out) {
  writeLocusLine(record, out);
  if (record.definition && !record.definition->empty()) {
    writeDefinition(*record.definition, out);
  } else {
    // The name as one word; the line stops at 78 characters.
    out.write("DEFINITION  ");
    if (record.name) writeNameWord(out, *record.name, 78 - 12);
    out.write(".\n");
  }
  // The name itself, so that reading the record back gives it again.
  out.write("ACCESSION   ");
  if (record.name)
    for (char c : *record.name)
      if (c != '\r') out.put(c == '\n' ? '_' : c);  // a line break would end the line
  out.put('\n');
  if (record.version) {
    out.write("VERSION     ");
    for (char c : *record.version)
      if (c != '\r' && c != '\n') out.put(c);
    out.put('\n');
  }
  out.write("KEYWORDS    .\nSOURCE      KEVO output.\n");
  if (record.comment) {
    // Comment lines are indented by 12 spaces and broken after 67 characters.
    out.write("COMMENT     ");
    writeIndentedText(out, *record.comment, "            ", 67, FullLine::endsAtOnce);
    out.put('\n');
  }
  out.write("FEATURES             Location/Qualifiers\n");
  if (!hasSourceFeature(record)) {
    out.write("     source          1..");
    out.number(record.length);
    out.put('\n');
  }
  // A feature left without segments has no location to write: a key with an
  // empty location is no entry any reader takes.
  if (record.features)
    for (const Feature& feature : record.features->items)
      if (!feature.segments.empty()) writeFeatureEntry(feature, out);
  const BaseCounts counts = countBases(record, record.length);
  out.printf("BASE COUNT  %7lu a%7lu c%7lu g%7lu t\n", counts.a, counts.c, counts.g, counts.t);
  writeOrigin(record, out);
  out.write("\n//\n");
}

void writeGenbank(const SequenceSet& set, CharWriter& out) {
  for (const Sequence& record : set.sequences) writeGenbank(record, out);
}
