#include "formats/annotated/genbank.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

AnnotatedRead read(std::string_view text, const Alphabet& alphabet, const FeatureKeyTable* keys = &featureKeys("gb")) {
  return readAnnotated(readGenbank, text, alphabet, keys);
}

// A record with the given ACCESSION text, feature lines and ORIGIN lines.
std::string record(std::string_view accession, std::string_view features, std::string_view origin) {
  return "LOCUS       X 10 bp\nDEFINITION  d.\nACCESSION   " + std::string(accession) +
         "\nFEATURES             Location/Qualifiers\n" + std::string(features) + "ORIGIN\n" +
         std::string(origin) + "//\n";
}

TEST(ReadGenbank, Records) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* what;
    std::string in;
    std::vector<std::string> names;
    std::vector<std::string> letters;
  } cases[] = {
      {"one record", record("AB1", "", "        1 acgtacgtac gt\n"), {"AB1"}, {"acgtacgtacgt"}},
      {"two accession numbers: the first", record("AB1 AB2;", "", ""), {"AB1"}, {""}},
      {"an empty ACCESSION line: the LOCUS name", "LOCUS       L7 2 bp\nACCESSION   \nORIGIN\n1 ac\n//\n", {"L7"},
       {"ac"}},
      {"nothing after the keyword", "ACCESSION\nFEATURES\nORIGIN\nac\n//\n", {""}, {"ac"}},
      {"number then letters, digits later are letters",
       record("A", "", "       61 ctgatagcag cttctgaact gg\n  1 a1\tc\n"), {"A"}, {"ctgatagcagcttctgaactgga1c"}},
      {"two records", record("A", "", "1 aa\n") + record("B", "", "1 cc\n"), {"A", "B"}, {"aa", "cc"}},
      {"trailing blank lines", record("A", "", "1 aa\n") + "\n \n\t\r\n", {"A"}, {"aa"}},
      {"stray text after the last record", record("A", "", "1 aa\n") + "junk\nmore\n", {"A"}, {"aa"}},
      {"empty input", "", {}, {}},
      {"no accession: named from LOCUS", "LOCUS       pBAD30   4 bp    DNA     circular\nORIGIN\n1 acgt\n//\n",
       {"pBAD30"}, {"acgt"}},
      {"LOCUS name with CR LF", "LOCUS       p1\r\nORIGIN\r\n1 ac\r\n//\r\n", {"p1"}, {"ac"}},
      {"ACCESSION wins over LOCUS", "LOCUS       L1\nACCESSION   A1\nACCESSION   A2\nORIGIN\n1 ac\n//\n", {"A1"},
       {"ac"}},
      {"neither: empty name", "LOCUS\nORIGIN\n1 ac\n//\n", {""}, {"ac"}},
      {"stray // holds no record", "//\nLOCUS       L\nORIGIN\n1 ac\n//\n", {"L"}, {"ac"}},
      {"no ORIGIN before the end", "ACCESSION   A\nFEATURES\n", {"A"}, {""}},
      {"sequence running to the end", "ACCESSION   A\nFEATURES\nORIGIN\n 1 ac\n 3 gt", {"A"}, {"acgt"}},
      {"missing // ends at LOCUS", "ACCESSION   A\nFEATURES\nORIGIN\n 1 ac\nLOCUS B\nACCESSION   B\nFEATURES\nORIGIN\n 1 gg\n//\n",
       {"A", "B"}, {"ac", "gg"}},
      {"a line beginning with L is letters", "ACCESSION   A\nFEATURES\nORIGIN\nLOCAL\nLOCUs\nL\n//\n", {"A"}, {"LOCALLOCUsL"}},
      {"CR LF lines", "ACCESSION   A\r\nFEATURES\r\nORIGIN\r\n 1 ac\r\n 3 gt\r\n//\r\n\r\n", {"A"}, {"acgt"}},
      {"CR inside a sequence line ends it", "ACCESSION   A\nFEATURES\nORIGIN\n 1 ac\r 5 gt\n//\n", {"A"}, {"acgt"}},
      {"record without FEATURES keeps its own letters",
       "ACCESSION   A\nORIGIN\n 1 aa\n//\nACCESSION   B\nFEATURES\n     gene  1..2\nORIGIN\n 1 cc\n//\n", {"A", "B"},
       {"aa", "cc"}},
      {"record without ORIGIN has no letters",
       "ACCESSION   A\nFEATURES\n     gene  1..2\n//\nACCESSION   B\nORIGIN\n 1 cc\n//\n", {"A", "B"}, {"", "cc"}},
      {"missing // before a LOCUS-only record",
       "LOCUS       A\nORIGIN\n 1 aa\nLOCUS       B\nORIGIN\n 1 cc\n//\n", {"A", "B"}, {"aa", "cc"}},
      {"missing // and ORIGIN", "LOCUS       A\nFEATURES\n     gene  1\nLOCUS       B\nORIGIN\n 1 cc\n//\n",
       {"A", "B"}, {"", "cc"}},
      {"no final newline", "ACCESSION   A\nFEATURES\nORIGIN\n 1 acg", {"A"}, {"acg"}},
      {"NUL bytes", std::string("ACCESSION   A\0B\nFEATURES\nORIGIN\n a\0c\n//\n", 40), {std::string("A\0B", 3)},
       {std::string("a\0c", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedRead r = read(c.in, ascii);
    expectAnnotatedRecords(r.set, c.names, c.letters, ascii);
  }
}

// The feature lines of one record, the features read from them and the
// warnings (none unless given).
struct FeatureCase {
  const char* what;
  std::string features;
  std::vector<std::string> expected;
  std::string errors = "";
};

// Reads each case's feature lines as the record "A" with the given ORIGIN
// lines, spelling `letters`.
void expectFeatures(std::span<const FeatureCase> cases, std::string_view origin, std::string_view letters) {
  const Alphabet ascii = alphabetNamed("ascii");
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedRead r = read(record("A", c.features, origin), ascii);
    ASSERT_EQ(r.set.sequences.size(), 1u);
    EXPECT_EQ(describe(r.set.sequences[0]), c.expected);
    EXPECT_EQ(symbolsOf(r.set.sequences[0]), letters);
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST(ReadGenbank, FeatureTables) {
  const std::string q(21, ' ');
  const FeatureCase cases[] = {
      {"key, location, qualifiers",
       "     source          1..10\n" + q + "/organism=\"x\"\n     CDS             join(2..4,6..8)\n" + q +
           "/gene=\"a\"\n" + q + "/translation=\"MK\n" + q + "LV\"\n",
       {"source + 0-9 [/organism=\"x\"]", "CDS + 1-3 5-7 [/gene=\"a\"\n/translation=\"MK\nLV\"]"}},
      {"no qualifiers gives empty text", "     gene            3\n     mRNA            complement(1..2)\n",
       {"gene + 2-2 []", "mRNA - 0-1 []"}},
      {"location continued over lines",
       "     CDS             complement(join(1..2,\n" + q + "4..5,\n" + q + "7..8))\n" + q + "/note=\"n\"\n",
       {"CDS - 0-1 3-4 6-7 [/note=\"n\"]"}},
      {"more than 21 spaces stay in the text", "     gene            1\n" + q + "/a\n" + q + "   x\n",
       {"gene + 0-0 [/a\n   x]"}},
      {"a 22nd character other than / continues the location", "     gene            1\n" + q + "  ,3\n",
       {"gene + 0-0 2-2 []"}},
      {"other indentations start features", " gene            1..2\n          CDS             3..4\n",
       {"gene + 0-1 []", "CDS + 2-3 []"}},
      {"key field of 16 characters", "     repeat_region   5..6\n", {"repeat_region + 4-5 []"}},
      {"CR LF lines", "     gene            1..2\r\n" + q + "/gene=\"a\"\r\n", {"gene + 0-1 [/gene=\"a\"\r]"}},
  };
  expectFeatures(cases, " 1 acgtacgtac\n", "acgtacgtac");
}

TEST(ReadGenbank, Warnings) {
  const std::string q(21, ' ');
  const FeatureCase cases[] = {
      {"a key the table lacks keeps its text", "     cds             1..3\n     my feature      4\n",
       {"cds + 0-2 []", "my feature + 3-3 []"}},
      {"invalid range", "     CDS             join(complement(491..516),complement(269..457))\n",
       {"CDS - 268-456 490-515 []"}, "readGenbank warning: Invalid range 490-456.\n"},
      {"no location", "     gene            \n" + q + "/gene=\"a\"\n     CDS             1..2\n",
       {"CDS + 0-1 []"}, "readGenbank warning: No location in feature 'gene'.\n"},
      {"no location and unknown key", "     odd             complement()\n", {},
       "readGenbank warning: No location in feature 'odd'.\n"},
      {"a segment in another entry is left out", "     CDS             join(3..8,Z12.1:4..6)\n", {"CDS + 2-7 []"},
       "readGenbank warning: Feature 'CDS' has segments in entry Z12.1; they are left out.\n"},
      {"each other entry named once per feature",
       "     mRNA            join(Z12:1..2,1..3,Z12:5..6,\n" + q + "AB9.2:1..4)\n     CDS             J01:7..9\n",
       {"mRNA + 0-2 []"},
       "readGenbank warning: Feature 'mRNA' has segments in entry Z12, AB9.2; they are left out.\n"
       "readGenbank warning: Feature 'CDS' has segments in entry J01; they are left out.\n"
       "readGenbank warning: No location in feature 'CDS'.\n"},
  };
  expectFeatures(cases, "", "");
}

TEST(ReadGenbank, WhatARecordSaysOfItself) {
  expectRecordHeads(readGenbank, {
      {"circular, a definition over two lines, a version",
       "LOCUS       P1    4 bp    DNA     circular SYN 01-JAN-2000\nDEFINITION  Plasmid one,\n            complete.\n"
       "ACCESSION   P1\nVERSION     P1.2  GI:7\nORIGIN\n 1 acgt\n//\n",
       Topology::circular, "Plasmid one, complete.", "P1.2  GI:7"},
      {"linear", "LOCUS       P1    4 bp    DNA     linear\nACCESSION   P1\nORIGIN\n 1 acgt\n//\n", Topology::linear,
       std::nullopt, std::nullopt},
      {"nothing said, an empty VERSION line",
       "LOCUS       P1\nDEFINITION  .\nACCESSION   P1\nVERSION\nORIGIN\n 1 acgt\n//\n", std::nullopt, ".",
       std::nullopt},
  }, &featureKeys("gb"));
}

TEST(ReadGenbank, LocationTextKeptAsRead) {
  const std::string q(21, ' ');
  const struct {
    const char* what;
    std::string line;
    std::string text;
  } cases[] = {
      {"order()", "     misc_feature    order(1..2, 5..6)\n", "order(1..2,5..6)"},
      {"one-of()", "     5'UTR           one-of(1,3)..8\n", "one-of(1,3)..8"},
      {"a part in another entry, over two lines",
       "     gene            join(1..4,\n" + q + "AL121804.2:41..610)\n", "join(1..4,AL121804.2:41..610)"},
      {"bond() with a carriage return", "     Bond            bond(2,7)\r\n", "bond(2,7)"},
  };
  const Alphabet ascii = alphabetNamed("ascii");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedRead r = read(record("A", c.line, " 1 acgtacgtac\n"), ascii);
    ASSERT_EQ(r.set.sequences.size(), 1u);
    ASSERT_EQ(r.set.sequences[0].features->items.size(), 1u);
    EXPECT_EQ(r.set.sequences[0].features->items[0].locationText, c.text);
  }
}

TEST(ReadGenbank, RecordWithoutAnyNameWarnsOnce) {
  const Alphabet ascii = alphabetNamed("ascii");
  AnnotatedRead r = read("FEATURES             Location/Qualifiers\n     gene            1\nORIGIN\n 1 ac\n//\n"
                "ACCESSION   B\nORIGIN\n 1 g\n//\n",
                ascii);
  ASSERT_EQ(r.set.sequences.size(), 2u);
  EXPECT_EQ(r.set.sequences[0].name, "");
  EXPECT_EQ(describe(r.set.sequences[0]), std::vector<std::string>{"gene + 0-0 []"});
  EXPECT_EQ(r.set.sequences[1].name, "B");
  EXPECT_EQ(r.errors, "readGenbank warning: Record without ACCESSION line or LOCUS name gets an empty name.\n");
}

TEST(ReadGenbank, RecordEndsAcrossBufferRefills) {
  // Records without "//" end at the next LOCUS line wherever the chunks of a
  // file descriptor split it.
  const Alphabet ascii = alphabetNamed("ascii");
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "LOCUS       R" + std::to_string(i) + "  4 bp\nORIGIN\n        1 acgt\n";
  SequenceSet set;
  ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) { readGenbank(set, ascii, &featureKeys("gb"), in); }));
  ASSERT_EQ(set.sequences.size(), 20000u);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(set.sequences[i].name, "R" + std::to_string(i));
    ASSERT_EQ(symbolsOf(set.sequences[i]), "acgt");
  }
}

TEST(ReadGenbank, WithoutKeyTableNoFeatureList) {
  const Alphabet ascii = alphabetNamed("ascii");
  AnnotatedRead r = read(record("A", "     gene            1\n", " 1 ac\n"), ascii, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_FALSE(r.set.sequences[0].features);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "ac");
}

TEST(ReadGenbank, LettersTakeTheAlphabetsCodes) {
  const Alphabet dna1 = alphabetNamed("dna1");
  AnnotatedRead r = read(record("A", "", " 1 AcgTn\n"), dna1);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "ACGTG");  // n is not in dna1: code 0, silently
  EXPECT_EQ(r.set.sequences[0].codes.back(), 0);
  EXPECT_EQ(r.errors, "");
}

TEST(ReadGenbank, AppendsToTheSet) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  set.sequences.emplace_back();
  set.sequences.back().name = "earlier";
  CharReader in = CharReader::fromString(record("A", "", " 1 a\n"));
  readGenbank(set, ascii, &featureKeys("gb"), in);
  ASSERT_EQ(set.sequences.size(), 2u);
  EXPECT_EQ(set.sequences[1].name, "A");
}

TEST(ReadGenbank, LongSequenceLinesAcrossBufferRefills) {
  // Sequence text read through a file descriptor arrives in chunks.
  const Alphabet ascii = alphabetNamed("ascii");
  std::string text = "ACCESSION   A\nFEATURES\nORIGIN\n";
  std::string letters;
  for (int line = 0; line < 5000; ++line) {
    text += std::to_string(line * 60 + 1) + " ";
    for (int i = 0; i < 60; ++i) {
      char c = "acgt"[(line + i) % 4];
      text.push_back(c);
      letters.push_back(c);
      if (i % 10 == 9) text.push_back(' ');
    }
    text.push_back('\n');
  }
  text += "//\n";
  SequenceSet set;
  ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) { readGenbank(set, ascii, &featureKeys("gb"), in); }));
  ASSERT_EQ(set.sequences.size(), 1u);
  EXPECT_EQ(set.sequences[0].length, letters.size());
  EXPECT_TRUE(symbolsOf(set.sequences[0]) == letters);
}

}  // namespace
