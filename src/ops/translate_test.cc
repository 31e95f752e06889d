#include "ops/translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/test_support.h"
#include "ops/feature_extract.h"
#include "ops/join.h"
#include "ops/reverse_complement.h"

namespace {

const Alphabet& ascii() {
  static const Alphabet a = alphabetNamed("ascii");
  return a;
}
const Alphabet& dna2() {
  static const Alphabet a = alphabetNamed("dna2");
  return a;
}

Sequence make(const Alphabet& alphabet, std::string_view text) { return makeRecord(alphabet, "s", text); }

Feature feature(std::uint32_t key, std::uint16_t strand, std::vector<Segment> segments,
                std::string qualifiers = "") {
  return fewKeysFeature(key, strand, std::move(segments), std::move(qualifiers));
}

// A feature piece: the text with one feature copy on it.
Sequence featurePiece(std::string_view text, Feature f, const Alphabet& alphabet = ascii()) {
  Sequence s = make(alphabet, text);
  s.comment = f.qualifiers;
  s.features.emplace().items.push_back(std::move(f));
  return s;
}

std::string lettersOf(const Sequence& s) {
  std::string out;
  for (std::uint8_t code : s.codes) out.push_back(s.alphabet->symbolOf(code));
  return out;
}

constexpr std::uint32_t kCds = 1, kGene = 2;

TEST(TranslatePiece, PlainPiecesReadEveryFullCodon) {
  const struct {
    const char* what;
    const char* bases;
    std::optional<unsigned> table;
    const char* protein;
  } cases[] = {
      {"stops kept, trailing partial codon left out", "TTGAAATGACC", std::nullopt, "LK*"},
      {"lower case and U", "auggcuuaa", std::nullopt, "MA*"},
      {"ambiguous bases", "GCNTARATNNNN", std::nullopt, "A*XX"},
      {"a gap makes X", "A-GCAT", std::nullopt, "XH"},
      {"table 2 from the settings", "TGAAGA", 2u, "W*"},
      {"table 25 from the settings", "TGA", 25u, "G"},
      {"shorter than a codon", "AT", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence piece = make(ascii(), c.bases);
    piece.comment = "note";
    Sequence protein = translatePiece(piece, PieceKind::plain, ascii(), {c.table});
    EXPECT_EQ(lettersOf(protein), c.protein);
    EXPECT_EQ(protein.length, protein.codes.size());
    EXPECT_EQ(protein.name, piece.name);
    EXPECT_EQ(protein.comment, piece.comment);
    EXPECT_EQ(protein.alphabet, &ascii());
    EXPECT_FALSE(protein.features);
    EXPECT_FALSE(protein.assignment);
  }
}

TEST(TranslatePiece, FeaturePieces) {
  Segment partial5{0, 8};
  partial5.startPartial = true;
  Segment partial3{0, 8};
  partial3.endPartial = true;
  const struct {
    const char* what;
    const char* bases;
    Feature f;
    std::optional<unsigned> table;
    const char* protein;
  } cases[] = {
      {"CDS: start codon reads M, final stop left out", "TTGAAATAG", feature(kCds, 0, {{0, 8}}),
       std::nullopt, "MK"},
      {"CDS: internal stop", "ATGTAAAAATGA", feature(kCds, 0, {{0, 11}}), std::nullopt, "M*K"},
      {"CDS: first codon no start", "GTGAAATAA", feature(kCds, 0, {{0, 8}}), std::nullopt, "VK"},
      {"CDS: 5' end partial", "TTGAAATAG", feature(kCds, 0, {partial5}), std::nullopt, "LK"},
      {"CDS: 3' end partial keeps a final stop", "ATGAAATAA", feature(kCds, 0, {partial3}),
       std::nullopt, "MK*"},
      {"CDS: codon_start 2, no M", "CTTGAAATAG", feature(kCds, 0, {{0, 9}}, "/codon_start=2"),
       std::nullopt, "LK"},
      {"CDS: codon_start 3", "CCATGAAATAG", feature(kCds, 0, {{0, 10}}, "/codon_start=3"),
       std::nullopt, "MK"},
      {"CDS: codon_start out of range reads from 1", "ATGAAATAG",
       feature(kCds, 0, {{0, 8}}, "/codon_start=7"), std::nullopt, "MK"},
      {"CDS: /transl_table 11 makes GTG a start", "GTGAAATAA",
       feature(kCds, 0, {{0, 8}}, "/transl_table=11"), std::nullopt, "MK"},
      {"CDS: /transl_table 4 reads TGA as W", "ATGTGATAA",
       feature(kCds, 0, {{0, 8}}, "/transl_table=4"), std::nullopt, "MW"},
      {"CDS: table 2, ATA starts, AGA stops", "ATATGAAGA", feature(kCds, 0, {{0, 8}}),
       2u, "MW"},
      {"CDS: --table overrides /transl_table", "TGATGATAA",
       feature(kCds, 0, {{0, 8}}, "/transl_table=4"), 25u, "GG"},
      {"CDS: code 28 reads TAA as Q inside and as a stop at the end", "ATGTAACAATAA",
       feature(kCds, 0, {{0, 11}}, "/transl_table=28"), std::nullopt, "MQQ"},
      {"CDS: ambiguous bases", "ATGGCNYTGTAR", feature(kCds, 0, {{0, 11}}), std::nullopt, "MAL"},
      {"CDS: flanks are not read", "GGATGAAATAGCC", feature(kCds, 0, {{2, 10}}), std::nullopt, "MK"},
      {"CDS: stretch between segments is read", "ATGAAACCCTAA",
       feature(kCds, 0, {{0, 2}, {9, 11}}), std::nullopt, "MKP"},
      {"CDS on the piece's reverse strand", "CTATTTCAT", feature(kCds, 1, {{0, 8}}), std::nullopt,
       "MK"},
      {"gene: every codon, stops kept", "TTGAAATAG", feature(kGene, 0, {{0, 8}}), std::nullopt,
       "LK*"},
      {"gene: codon_start honoured", "CTTGAAA", feature(kGene, 0, {{0, 6}}, "/codon_start=2"),
       std::nullopt, "LK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence piece = featurePiece(c.bases, c.f);
    Sequence protein = translatePiece(piece, PieceKind::feature, ascii(), {c.table});
    EXPECT_EQ(lettersOf(protein), c.protein);
    EXPECT_EQ(protein.comment, piece.comment);
  }
}

TEST(TranslatePiece, PlainKindIgnoresTheFeature) {
  Sequence piece = featurePiece("GGATGAAATAGCC", feature(kCds, 0, {{2, 10}}));
  EXPECT_EQ(lettersOf(translatePiece(piece, PieceKind::plain, ascii(), {})), "G*NS");
}

TEST(TranslatePiece, UnknownTranslTableWarnsAndUsesCode1) {
  Sequence piece = featurePiece("ATGTGATAA", feature(kCds, 0, {{0, 8}}, "/transl_table=7"));
  piece.name = "s_CDS_1-9";
  testing::internal::CaptureStderr();
  Sequence protein = translatePiece(piece, PieceKind::feature, ascii(), {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "translatePiece warning: Unknown genetic code 7 in sequence s_CDS_1-9; code 1 used.\n");
  EXPECT_EQ(lettersOf(protein), "M*");
}

// Extraction, joining and translation of a piece give what reading the
// feature straight from the source gives, with any alphabet, after -C too.
TEST(TranslateFeature, AgreesWithExtractedJoinedPieces) {
  // Exons ATGAAA and CCCTAA forward; TTGAAAGTG and ACTTAA on the complement
  // strand at 35..43 and 26..31.
  const std::string source = "CCATGAAAGTAAGTTTCAGCCCTAAGTTAAGTCCACACTTTCAAGG";
  Segment partialStart{2, 7};
  partialStart.startPartial = true;
  Segment partialEnd{35, 43};
  partialEnd.endPartial = true;
  const struct {
    const char* what;
    Feature f;
    const char* protein;
  } cases[] = {
      {"forward join", feature(kCds, 0, {{2, 7}, {19, 24}}), "MKP"},
      {"forward, 5' partial", feature(kCds, 0, {partialStart, {19, 24}}), "MKP"},
      {"complement", feature(kCds, 1, {{35, 43}}), "MKV"},
      {"complement(join(...))", feature(kCds, 1, {{26, 31}, {35, 43}}), "MKVT"},
      // As stored, a complement feature is complement(join(...)) of its
      // segments in order: listed right to left, the one at 26..31 is read first.
      {"complement(join(...)) listed right to left", feature(kCds, 1, {{35, 43}, {26, 31}}), "T*LKV"},
      {"complement, 5' end partial", feature(kCds, 1, {partialEnd}), "LKV"},
      {"codon_start 2 on the complement strand", feature(kCds, 1, {{35, 43}}, "/codon_start=2"),
       "*K"},
  };
  for (const Alphabet* alphabet : {&ascii(), &dna2()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (alphabet == &ascii() ? " ascii" : " dna2"));
      Sequence record = make(*alphabet, source);
      testing::internal::CaptureStderr();  // ascii has no complement: extraction warns
      Sequence piece;
      extractFeature(piece, record, c.f, 2, 1);
      joinSegments(piece);
      Sequence protein = translatePiece(piece, PieceKind::feature, ascii(), {});
      EXPECT_EQ(lettersOf(protein), c.protein);
      EXPECT_EQ(translateFeature(record, c.f, {}), c.protein);
      reverseComplement(piece);
      EXPECT_EQ(lettersOf(translatePiece(piece, PieceKind::feature, ascii(), {})), c.protein);
      testing::internal::GetCapturedStderr();
    }
  }
}

TEST(TranslateFeature, AcrossTheOrigin) {
  Sequence record = make(dna2(), "AAATAGCCCCCCATG");
  EXPECT_EQ(translateFeature(record, feature(kCds, 0, {{12, 14}, {0, 5}}), {}), "MK");
}

TEST(CheckTranslations, CountsAndReportsTheFirstDifference) {
  Sequence record = make(dna2(), "ATGAAATAGCCCTTATTTCAT");
  record.name = "rec";
  Segment partial{12, 20};
  partial.endPartial = true;
  record.features.emplace().items = {
      feature(kCds, 0, {{0, 8}}, "/gene=\"a\"\n/translation=\"MK\""),
      feature(kCds, 1, {{12, 20}}, "/translation=\"MR\""),
      feature(kCds, 1, {partial}, "/translation=\"MKX\""),
      feature(kCds, 0, {{0, 8}}, "/gene=\"none stored\""),
      feature(kGene, 0, {{0, 8}}, "/translation=\"XX\""),
  };
  TranslationTally tally;
  testing::internal::CaptureStderr();
  checkTranslations(record, {}, tally);
  reportTranslationTally(tally);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "checkTranslations warning: Translation differs at residue 2 ('K' from the bases, 'R' "
            "stored) in CDS complement(13..21) of sequence rec.\n"
            "checkTranslations warning: Translation differs at residue 3 (none from the bases, 'X' "
            "stored) in CDS complement(13..>21) of sequence rec.\n"
            "3 CDS checked, 2 differ\n");
  EXPECT_EQ(tally.checked, 3u);
  EXPECT_EQ(tally.differ, 2u);
}

}  // namespace
