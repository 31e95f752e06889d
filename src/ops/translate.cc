#include "ops/translate.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/diag.h"
#include "formats/annotated/features.h"
#include "formats/annotated/qualifiers.h"
#include "ops/feature_extract.h"
#include "ops/genetic_code.h"
#include "ops/translation.h"

namespace {

// How a stretch of bases is read into residues.
struct Reading {
  const GeneticCode* code = nullptr;
  unsigned offset = 0;          // bases skipped before the first codon
  bool codingSequence = false;  // the CDS rules for the first and the last codon
  bool fivePrimePartial = false;
  bool threePrimePartial = false;
};

// The base bits of every code of an alphabet.
std::array<std::uint8_t, 256> bitsOfCodes(const Alphabet* alphabet) {
  std::array<std::uint8_t, 256> bits{};
  if (alphabet == nullptr) return bits;
  for (int code = 0; code < 256; ++code)
    bits[code] = baseBits(static_cast<unsigned char>(alphabet->symbolOf(static_cast<std::uint8_t>(code))));
  return bits;
}

std::string residuesOf(const std::vector<std::uint8_t>& bases, const Reading& reading) {
  std::string residues;
  if (bases.size() <= reading.offset) return residues;
  const std::size_t codons = (bases.size() - reading.offset) / 3;
  residues.resize(codons);
  const std::uint8_t* b = bases.data() + reading.offset;
  for (std::size_t k = 0; k < codons; ++k, b += 3)
    residues[k] = reading.code->residue(codonIndex(b[0], b[1], b[2]));
  if (reading.codingSequence && codons > 0) {
    const std::uint8_t* first = bases.data() + reading.offset;
    const std::uint8_t* last = first + 3 * (codons - 1);
    const bool endsInStop =
        !reading.threePrimePartial && reading.code->isStop(codonIndex(last[0], last[1], last[2]));
    if (reading.offset == 0 && !reading.fivePrimePartial &&
        reading.code->isStart(codonIndex(first[0], first[1], first[2])))
      residues[0] = 'M';
    if (endsInStop) residues.pop_back();
  }
  return residues;
}

// The code for a feature: the settings' table, else its /transl_table, else 1.
// `operation` and `where` name the warning for a number off the list.
const GeneticCode* codeFor(const Feature* feature, const TranslationSettings& settings,
                           const char* operation, const std::string& where) {
  if (settings.table) {
    if (const GeneticCode* code = geneticCode(*settings.table)) return code;
  }
  if (feature != nullptr && feature->qualifiers) {
    if (std::optional<std::string> value = qualifierValue(*feature->qualifiers, "transl_table")) {
      std::optional<unsigned> number = qualifierNumber(*feature->qualifiers, "transl_table");
      if (const GeneticCode* code = number ? geneticCode(*number) : nullptr) return code;
      warn(operation, "Unknown genetic code %s in sequence %s; code 1 used.\n", value->c_str(),
           where.c_str());
    }
  }
  return geneticCode(1);
}

unsigned codonStartOffset(const Feature& feature) {
  if (!feature.qualifiers) return 0;
  std::optional<unsigned> start = qualifierNumber(*feature.qualifiers, "codon_start");
  return start && (*start == 2 || *start == 3) ? *start - 1 : 0;
}

bool isCodingSequence(const Feature& feature) {
  const char* key = keyName(feature);
  return key != nullptr && std::strcmp(key, "CDS") == 0;
}

// Fills the protein record's codes from residue letters.
void setResidues(Sequence& protein, const std::string& residues, const Alphabet& alphabet) {
  protein.codes.reserve(residues.size());
  for (char r : residues) protein.codes.push_back(alphabet.lookup[static_cast<unsigned char>(r)]);
  protein.length = static_cast<std::uint32_t>(residues.size());
}

// One segment read along a strand, in reading order.
struct Leg {
  const Segment* segment;
  bool reverse;
};

// The segments of a feature in the order the bases are read.
std::vector<Leg> readingOrder(const Feature& feature) {
  std::vector<Leg> legs;
  const std::vector<Segment>& segments = feature.segments;
  legs.reserve(segments.size());
  if (feature.mixedStrands) {
    for (const Segment& s : segments) legs.push_back({&s, s.strand == 1});
  } else if (feature.strand == 0) {
    for (const Segment& s : segments) legs.push_back({&s, false});
  } else {
    // complement(join(a,b)): b's reverse complement, then a's.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s) legs.push_back({&*s, true});
  }
  return legs;
}

// The location as a feature table writes it, partial marks included.
std::string locationText(const Feature& feature) {
  auto segmentText = [](const Segment& s) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%u..%s%u", s.startPartial ? "<" : "",
                  static_cast<unsigned>(s.start + 1u), s.endPartial ? ">" : "",
                  static_cast<unsigned>(s.end + 1u));
    return std::string(text);
  };
  const std::vector<Segment>& segments = feature.segments;
  const bool each = feature.mixedStrands;
  std::string text;
  for (const Segment& s : segments) {
    if (!text.empty()) text += ',';
    const bool complement = each && s.strand == 1;
    text += complement ? "complement(" + segmentText(s) + ")" : segmentText(s);
  }
  if (segments.size() > 1) text = "join(" + text + ")";
  if (feature.strand == 1 && !each) text = "complement(" + text + ")";
  return text;
}

}  // namespace

Sequence translatePiece(const Sequence& piece, PieceKind kind, const Alphabet& proteinAlphabet,
                        const TranslationSettings& settings) {
  Sequence protein;
  protein.name = piece.name;
  protein.comment = piece.comment;
  protein.origin = piece.origin;
  protein.alphabet = &proteinAlphabet;
  const std::string where = piece.name.value_or("");
  const std::array<std::uint8_t, 256> bits = bitsOfCodes(piece.alphabet);
  const std::size_t available = std::min<std::size_t>(piece.codes.size(), piece.length);
  const std::uint8_t* codes = piece.codes.data();

  const Feature* feature = nullptr;
  if (kind == PieceKind::feature && piece.features && piece.features->items.size() == 1)
    feature = &piece.features->items.front();

  std::vector<std::uint8_t> bases;
  Reading reading;
  reading.code = codeFor(feature, settings, "translatePiece", where);
  if (feature == nullptr) {
    bases.resize(available);
    for (std::size_t i = 0; i < available; ++i) bases[i] = bits[codes[i]];
  } else if (!feature->segments.empty()) {
    // The stretch the feature covers in the piece, and its ends' marks.
    const Segment* low = &feature->segments.front();
    const Segment* high = low;
    for (const Segment& s : feature->segments) {
      if (s.start < low->start) low = &s;
      if (s.end > high->end) high = &s;
    }
    const bool reverse = feature->strand == 1;
    const std::size_t from = low->start;
    const std::size_t to = std::min<std::size_t>(std::size_t{high->end} + 1, available);
    if (from < to) {
      bases.resize(to - from);
      if (reverse) {
        for (std::size_t i = 0; i < bases.size(); ++i)
          bases[i] = complementBits(bits[codes[to - 1 - i]]);
      } else {
        for (std::size_t i = 0; i < bases.size(); ++i) bases[i] = bits[codes[from + i]];
      }
    }
    reading.offset = codonStartOffset(*feature);
    reading.codingSequence = isCodingSequence(*feature);
    reading.fivePrimePartial = reverse ? high->endPartial : low->startPartial;
    reading.threePrimePartial = reverse ? low->startPartial : high->endPartial;
  }
  setResidues(protein, residuesOf(bases, reading), proteinAlphabet);
  return protein;
}

std::string translateFeature(const Sequence& source, const Feature& feature,
                             const TranslationSettings& settings) {
  Reading reading;
  reading.code = codeFor(&feature, settings, "checkTranslations", source.name.value_or(""));
  reading.offset = codonStartOffset(feature);
  reading.codingSequence = isCodingSequence(feature);
  const std::vector<Leg> legs = readingOrder(feature);
  if (legs.empty()) return std::string();
  reading.fivePrimePartial =
      legs.front().reverse ? legs.front().segment->endPartial : legs.front().segment->startPartial;
  reading.threePrimePartial =
      legs.back().reverse ? legs.back().segment->startPartial : legs.back().segment->endPartial;

  const std::array<std::uint8_t, 256> bits = bitsOfCodes(source.alphabet);
  const std::size_t available = std::min<std::size_t>(source.codes.size(), source.length);
  const std::uint8_t* codes = source.codes.data();
  std::vector<std::uint8_t> bases;
  for (const Leg& leg : legs) {
    const std::size_t from = leg.segment->start;
    const std::size_t to = std::min<std::size_t>(std::size_t{leg.segment->end} + 1, available);
    if (from >= to) continue;
    if (leg.reverse) {
      for (std::size_t i = to; i-- > from;) bases.push_back(complementBits(bits[codes[i]]));
    } else {
      for (std::size_t i = from; i < to; ++i) bases.push_back(bits[codes[i]]);
    }
  }
  return residuesOf(bases, reading);
}

void checkTranslations(const Sequence& record, const TranslationSettings& settings,
                       TranslationTally& tally) {
  if (!record.features) return;
  for (const Feature& feature : record.features->items) {
    if (!isCodingSequence(feature)) continue;
    std::optional<std::string> stored = storedTranslation(feature);
    if (!stored) continue;
    ++tally.checked;
    const std::string made = translateFeature(record, feature, settings);
    if (made == *stored) continue;
    ++tally.differ;
    std::size_t at = 0;
    while (at < made.size() && at < stored->size() && made[at] == (*stored)[at]) ++at;
    auto shown = [&](const std::string& text) {
      return at < text.size() ? "'" + std::string(1, text[at]) + "'" : std::string("none");
    };
    warn("checkTranslations",
         "Translation differs at residue %zu (%s from the bases, %s stored) in CDS %s of sequence %s.\n",
         at + 1, shown(made).c_str(), shown(*stored).c_str(), locationText(feature).c_str(),
         record.name.value_or("").c_str());
  }
}

void reportTranslationTally(const TranslationTally& tally) {
  note("%llu CDS checked, %llu differ\n",
               static_cast<unsigned long long>(tally.checked),
               static_cast<unsigned long long>(tally.differ));
}
