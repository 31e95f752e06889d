#include "ops/translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/annotated/feature_keys.h"
#include "formats/annotated/test_support.h"

namespace {

Feature cds(std::uint16_t strand, std::vector<Segment> segments, std::optional<std::string> qualifiers) {
  return fewKeysFeature(1, strand, std::move(segments), std::move(qualifiers));  // 1: CDS
}

TEST(ExtractTranslation, Values) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* what;
    std::uint16_t strand;
    std::optional<std::string> qualifiers;
    std::string name, letters;
  } cases[] = {
      {"forward", 0, "/gene=\"a\"\n/translation=\"MKV\"", "CDS_190-255", "MKV"},
      {"complement: named along its strand, letters as they stand", 1, "/translation=\"MKV\"",
       "CDS_255-190", "MKV"},
      {"line breaks, tabs and CRs skipped, blanks kept", 0,
       "/translation=\"MKVL\nAA\r\nG\tW Y\"\n/note=\"x\"", "CDS_190-255", "MKVLAAGW Y"},
      {"unterminated value runs to the end", 0, "/translation=\"MK\n/note=x", "CDS_190-255",
       "MK/note=x"},
      {"empty value", 0, "/translation=\"\"", "CDS_190-255", ""},
      {"empty value at the end of the text", 0, "/translation=\"", "CDS_190-255", ""},
      {"first translation qualifier wins", 0, "/translation=\"AB\"\n/translation=\"CD\"",
       "CDS_190-255", "AB"},
      {"no translation qualifier", 0, "/note=\"translation=MKV\"", "CDS_190-255", ""},
      {"no qualifier text", 0, std::nullopt, "CDS_190-255", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence piece;
    piece.assignment = "stale";
    extractTranslation(piece, ascii, cds(c.strand, {{189, 200}, {210, 254}}, c.qualifiers));
    EXPECT_EQ(piece.name, c.name);
    EXPECT_EQ(piece.alphabet, &ascii);
    EXPECT_EQ(symbolsOf(piece), c.letters);
    EXPECT_EQ(piece.length, c.letters.size());
    EXPECT_EQ(piece.comment, c.qualifiers);  // the whole qualifier text
    EXPECT_FALSE(piece.assignment);
    EXPECT_FALSE(piece.features);
  }
}

TEST(ExtractTranslation, Names) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence piece;
  Feature noKey = cds(0, {{0, 2}}, "");
  noKey.keyTable = nullptr;
  extractTranslation(piece, ascii, noKey);
  EXPECT_EQ(piece.name, "1-3");
  EXPECT_EQ(piece.comment, "");
  // Listed right to left, a complement feature keeps its range as listed.
  extractTranslation(piece, ascii, cds(1, {{490, 515}, {268, 456}}, ""));
  EXPECT_EQ(piece.name, "CDS_457-491");
}

TEST(ExtractTranslation, LetterCodes) {
  const Alphabet protein = alphabetNamed("protein");
  const Alphabet dna2 = alphabetNamed("dna2");
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence piece;
  testing::internal::CaptureStderr();
  extractTranslation(piece, protein, cds(0, {{0, 8}}, "/translation=\"mkV\""));
  EXPECT_EQ(symbolsOf(piece), "MKV");  // lower-case letters take their upper-case codes
  extractTranslation(piece, ascii, cds(0, {{0, 8}}, "/translation=\"mkV\""));
  EXPECT_EQ(symbolsOf(piece), "mkV");  // ascii has every letter in both cases
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  extractTranslation(piece, dna2, cds(0, {{0, 8}}, "/translation=\"AzG\""));
  EXPECT_EQ(symbolsOf(piece), "A-G");
  extractTranslation(piece, ascii, cds(0, {{0, 8}}, std::string("/translation=\"A\0G\"", 17)));
  EXPECT_EQ(piece.codes, (Codes{ascii.lookup['A'], 0, ascii.lookup['G']}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "extractTranslation warning: Unknown letter 'z' replaced with '-' in sequence "
            "CDS_1-9.\n"
            "extractTranslation warning: Unknown letter '" + std::string(1, '\0') +
                "' replaced with '\x01' in sequence CDS_1-9.\n");
}

TEST(ExtractTranslations, OnePiecePerFeatureAfterWhatIsThere) {
  const Alphabet ascii = alphabetNamed("ascii");
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet input, result;
  input.sequences.emplace_back();
  input.sequences.back().alphabet = &dna2;
  input.sequences.back().features.emplace().items = {cds(0, {{0, 8}}, "/translation=\"MA\""),
                                                     cds(1, {{20, 28}}, "/translation=\"W\"")};
  input.sequences.emplace_back();  // no feature list
  input.sequences.emplace_back();
  input.sequences.back().features.emplace().items = {cds(0, {{3, 5}}, std::nullopt)};
  result.sequences.emplace_back();
  result.sequences.back().name = "earlier";

  extractTranslations(result, ascii, input);
  std::vector<std::string> pieces;
  for (const Sequence& s : result.sequences) pieces.push_back(*s.name + "=" + symbolsOf(s));
  EXPECT_EQ(pieces,
            (std::vector<std::string>{"earlier=", "CDS_1-9=MA", "CDS_29-21=W", "CDS_4-6="}));
  EXPECT_EQ(result.sequences[1].alphabet, &ascii);
}

}  // namespace
