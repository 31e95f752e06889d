#include "formats/annotated/annotation_writer.h"

#include <cstring>

#include "formats/annotated/features.h"

// A feature without segments has no first or last position and gets no line.
void writeAnnotation(const Feature& feature, CharWriter& out) {
  if (feature.segments.empty()) return;
  const char* name = keyName(feature);
  if (name == nullptr) name = "";
  // Positions counted from 1 wrap as 32-bit values do, as in the feature table.
  out.printf("%-15s %8lu %8lu ", name, static_cast<unsigned long>(feature.segments.front().start + 1u),
             static_cast<unsigned long>(feature.segments.back().end + 1u));
  out.put(feature.strand != 0 ? '-' : '+');
  out.put(' ');
  static constexpr char kGene[] = "/gene=";
  const std::size_t geneSize = sizeof kGene - 1;
  if (feature.qualifiers && feature.qualifiers->compare(0, geneSize, kGene) == 0) {
    for (std::size_t i = geneSize; i < feature.qualifiers->size(); ++i) {
      char c = (*feature.qualifiers)[i];
      if (c == '\n') break;
      if (c == '"' || c == '\r') continue;
      out.put(c == ' ' || c == '\t' ? '_' : c);
    }
  } else {
    out.write(name, std::strlen(name));
  }
  out.put('\n');
}

void writeAnnotation(const SequenceSet& set, CharWriter& out) {
  for (const Sequence& record : set.sequences) {
    if (!record.features) continue;
    for (const Feature& feature : record.features->items) writeAnnotation(feature, out);
  }
}
