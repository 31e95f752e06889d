#include "formats/annotated/genbank_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/test_support.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

std::string written(const Sequence& s) {
  CharWriter out;
  writeGenbank(s, out);
  return out.text();
}

// What follows the DEFINITION line's name for a record named `name`.
std::string headerEnd(const std::string& name) {
  return ".\nACCESSION   " + name + "\nKEYWORDS    .\nSOURCE      KEVO output.\n";
}

TEST(WriteGenbank, PlainRecord) {
  const Alphabet ascii = alphabetNamed("ascii");
  EXPECT_EQ(written(makeRecord(ascii, "s1", "ACGTACGTACGT")),
            "LOCUS       s1                        12 bp    DNA     linear   UNA 01-JAN-1980\n"
            "DEFINITION  s1.\n"
            "ACCESSION   s1\n"
            "KEYWORDS    .\n"
            "SOURCE      KEVO output.\n"
            "FEATURES             Location/Qualifiers\n"
            "     source          1..12\n"
            "BASE COUNT        3 a      3 c      3 g      3 t\n"
            "ORIGIN\n"
            "        1 acgtacgtac gt\n"
            "//\n");
}

TEST(WriteGenbank, EmptySequence) {
  const Alphabet ascii = alphabetNamed("ascii");
  EXPECT_EQ(written(makeRecord(ascii, std::nullopt, "")),
            "LOCUS                                  0 bp    DNA     linear   UNA 01-JAN-1980\nDEFINITION  " +
                headerEnd("") +
                "FEATURES             Location/Qualifiers\n     source          1..0\n"
                "BASE COUNT        0 a      0 c      0 g      0 t\nORIGIN\n//\n");
}

TEST(WriteGenbank, OriginLines) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string letters(61, 'a');
  letters[60] = 'C';
  std::string text = written(makeRecord(ascii, "x", letters));
  EXPECT_NE(text.find("BASE COUNT       60 a      1 c      0 g      0 t\nORIGIN\n"
                      "        1 aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa\n"
                      "       61 c\n//\n"),
            std::string::npos)
      << text;
}

TEST(WriteGenbank, DefinitionLine) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    std::optional<std::string> name;
    std::string line;
  } cases[] = {
      {std::nullopt, "DEFINITION  .\n"},
      {"", "DEFINITION  .\n"},
      {"a b\tc\nd\re", "DEFINITION  a_b_c_de.\n"},
      {std::string(70, 'n'), "DEFINITION  " + std::string(66, 'n') + ".\n"},
      {std::string(65, 'n') + "\r\r\rxyz", "DEFINITION  " + std::string(65, 'n') + "x.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = written(makeRecord(ascii, c.name, "a"));
    std::size_t at = text.find("DEFINITION");
    EXPECT_EQ(text.substr(at, text.find('\n', at) + 1 - at), c.line);
  }
}

TEST(WriteGenbank, CommentLines) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string indent(12, ' ');
  const struct {
    std::string comment;
    std::string lines;
  } cases[] = {
      {"", "COMMENT     \n"},
      {"one\ntwo", "COMMENT     one\n" + indent + "two\n"},
      {"a\r\nb", "COMMENT     a\n" + indent + "b\n"},
      {std::string(67, 'c') + "d", "COMMENT     " + std::string(67, 'c') + "\n" + indent + "d\n"},
      {std::string(67, 'c'), "COMMENT     " + std::string(67, 'c') + "\n" + indent + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    Sequence s = makeRecord(ascii, "x", "a");
    s.comment = c.comment;
    std::string text = written(s);
    std::string expected = "SOURCE      KEVO output.\n" + c.lines + "FEATURES ";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
}

TEST(WriteGenbank, FeaturesAndTheSourceLine) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, "x", "acgtacgtac");
  s.features.emplace();
  EXPECT_NE(written(s).find("Qualifiers\n     source          1..10\nBASE COUNT"), std::string::npos);

  s.features->items = {makeFeature(featureKeys("gb"), "CDS", "join(1..3,5..7)", "/gene=\"a\""),
                       makeFeature(featureKeys("gb"), "source", "1..10", "")};
  EXPECT_EQ(written(s), "LOCUS       x                         10 bp    DNA     linear   UNA 01-JAN-1980\nDEFINITION  x" +
                            headerEnd("x") +
                            "FEATURES             Location/Qualifiers\n"
                            "     CDS             join(1..3,5..7)\n"
                            "                     /gene=\"a\"\n"
                            "     source          1..10\n"
                            "                     \n"
                            "BASE COUNT        3 a      3 c      2 g      2 t\n"
                            "ORIGIN\n        1 acgtacgtac\n//\n");
}

TEST(WriteGenbank, LocusLineColumns) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const Alphabet rna2 = alphabetNamed("rna2");
  const Alphabet protein = alphabetNamed("protein");
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string tail = "  linear   UNA 01-JAN-1980\n";
  const struct {
    const char* what;
    const Alphabet& alphabet;
    std::optional<std::string> name;
    std::string letters;
    std::string line;
  } cases[] = {
      {"DNA", dna2, "NC_000913", "ACGT", "LOCUS       NC_000913                  4 bp    DNA   " + tail},
      {"RNA", rna2, "r", "ACGU", "LOCUS       r                          4 bp    RNA   " + tail},
      {"protein in aa, no molecule type", protein, "P1", "MKV",
       "LOCUS       P1                         3 aa          " + tail},
      {"plain bytes as DNA", ascii, "a", "acgtnRYK-", "LOCUS       a                          9 bp    DNA   " + tail},
      {"plain bytes of a translation", ascii, "t", "mk*", "LOCUS       t                          3 aa          " + tail},
      {"plain bytes with a protein letter", ascii, "p", "ACGTL", "LOCUS       p                          5 aa          " + tail},
      {"name of 16", dna2, "abcdefghijklmnop", "A", "LOCUS       abcdefghijklmnop           1 bp    DNA   " + tail},
      {"longer name takes the length's room", dna2, "SC0001_CDS_21-219_C", "A",
       "LOCUS       SC0001_CDS_21-219_C        1 bp    DNA   " + tail},
      {"name too long for the columns", dna2, std::string(30, 'n'), "AC",
       "LOCUS       " + std::string(30, 'n') + " 2 bp    DNA   " + tail},
      {"blanks in the name", dna2, "a b\tc\r", "A", "LOCUS       a_b_c                      1 bp    DNA   " + tail},
      {"no name", dna2, std::nullopt, "A", "LOCUS                                  1 bp    DNA   " + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = written(makeRecord(c.alphabet, c.name, c.letters));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.line);
    if (c.line.size() == 80) {  // the columns of the release notes hold
      EXPECT_EQ(c.line.substr(40, 4), " " + std::string(c.line.substr(41, 2)) + " ");
      EXPECT_EQ(c.line.substr(68, 11), "01-JAN-1980");
    }
  }
}

TEST(WriteGenbank, AccessionLineHoldsTheName) {
  const Alphabet dna2 = alphabetNamed("dna2");
  EXPECT_NE(written(makeRecord(dna2, "AB1 AB2;", "A")).find("\nACCESSION   AB1 AB2;\n"), std::string::npos);
  EXPECT_NE(written(makeRecord(dna2, "a\nb", "A")).find("\nACCESSION   a_b\n"), std::string::npos);
  EXPECT_NE(written(makeRecord(dna2, std::nullopt, "A")).find("\nACCESSION   \nKEYWORDS"), std::string::npos);
  // A name read from CR LF lines elsewhere keeps no CR on the line.
  EXPECT_NE(written(makeRecord(dna2, "X1\r_CDS_2-10", "A")).find("\nACCESSION   X1_CDS_2-10\n"), std::string::npos);
}

TEST(WriteGenbank, WhatARecordSaysOfItself) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "P1", "ACGT");
  s.topology = Topology::circular;
  s.definition = "Plasmid one, with a definition long enough to take more than the one line of eighty columns.";
  s.version = "P1.2";
  const std::string text = written(s);
  EXPECT_EQ(text.substr(0, text.find("KEYWORDS")),
            "LOCUS       P1                         4 bp    DNA     circular UNA 01-JAN-1980\n"
            "DEFINITION  Plasmid one, with a definition long enough to take more than the one\n"
            "            line of eighty columns.\n"
            "ACCESSION   P1\nVERSION     P1.2\n");
}

TEST(WriteGenbank, FeatureKeepsItsKeyAndLocationText) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "x", "ACGTACGTAC");
  Feature f = makeFeature(featureKeys("gb"), "misc_feature", "1..2");
  f.keyText = "ncRNA";
  f.locationText = "order(1..2,AL121804.2:41..610)";
  s.features.emplace().items = {f};
  const std::string text = written(s);
  EXPECT_NE(text.find("\n     ncRNA           order(1..2,AL121804.2:41..610)\n"), std::string::npos) << text;
  // A long text is broken after the last comma that keeps a line in 80 columns.
  s.features->items[0].locationText = "join(" + std::string(40, '1') + "..2," + std::string(20, '3') + "..4)";
  EXPECT_NE(written(s).find("\n     ncRNA           join(" + std::string(40, '1') + "..2,\n" + std::string(21, ' ') +
                            std::string(20, '3') + "..4)\n"),
            std::string::npos)
      << written(s);
}

TEST(WriteGenbank, FeatureWithoutSegmentsIsLeftOut) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = makeRecord(dna2, "x", "ACGT");
  s.features.emplace().items = {makeFeature(featureKeys("gb"), "CDS", "", "/gene=\"a\""),
                                makeFeature(featureKeys("gb"), "gene", "2..3")};
  const std::string text = written(s);
  EXPECT_NE(text.find("Location/Qualifiers\n     source          1..4\n     gene            2..3\nBASE COUNT"),
            std::string::npos)
      << text;
}

TEST(WriteGenbank, BaseCountSkipsOtherSymbols) {
  const Alphabet dna2 = alphabetNamed("dna2");
  std::string text = written(makeRecord(dna2, "x", "NN--"));
  EXPECT_NE(text.find("BASE COUNT        0 a      0 c      0 g      0 t\nORIGIN\n        1 nn--\n"),
            std::string::npos)
      << text;
  const Alphabet ascii = alphabetNamed("ascii");
  text = written(makeRecord(ascii, "x", "aAuUtTn"));
  EXPECT_NE(text.find("BASE COUNT        2 a      0 c      0 g      2 t\n"), std::string::npos) << text;
}

TEST(WriteGenbank, LengthWithoutCodes) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, "x", "");
  s.length = 3;
  std::string text = written(s);
  EXPECT_NE(text.find("LOCUS       x                          3 bp "), std::string::npos) << text;
  EXPECT_NE(text.find("     source          1..3\nBASE COUNT        0 a      0 c      0 g      0 t\nORIGIN\n//\n"),
            std::string::npos)
      << text;
}

TEST(WriteGenbank, RecordsFollowOneAnother) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  set.sequences.push_back(makeRecord(ascii, "a", "a"));
  set.sequences.push_back(makeRecord(ascii, "b", "c"));
  CharWriter out;
  writeGenbank(set, out);
  EXPECT_EQ(out.text(), written(set.sequences[0]) + written(set.sequences[1]));
}

}  // namespace
