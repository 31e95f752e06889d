#include "formats/annotated/embl_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "formats/annotated/embl.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

Feature feature(std::string_view key, std::string_view location, std::optional<std::string> qualifiers) {
  return makeFeature(featureKeys("embl"), key, location, std::move(qualifiers));
}

std::string written(const Sequence& s) {
  CharWriter out;
  writeEmbl(s, out);
  return out.text();
}

// The lines of a text that begin with a given line code.
std::string linesWith(const std::string& text, std::string_view code) {
  std::string lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + from, end - from);
    if (line.starts_with(code)) lines.append(line).push_back('\n');
    from = end + 1;
  }
  return lines;
}

TEST(WriteEmbl, PlainRecord) {
  const Alphabet ascii = alphabetNamed("ascii");
  EXPECT_EQ(written(makeRecord(ascii, "s1", "ACGTACGTACGTN")),
            "ID   s1; SV 1; linear; unassigned DNA; STD; UNC; 13 BP.\n"
            "XX\n"
            "AC   s1\n"
            "XX\n"
            "FH   Key             Location/Qualifiers\n"
            "FH\n"
            "FT   source          1..13\n"
            "XX\n"
            "SQ   Sequence 13 BP; 3 A; 3 C; 3 G; 3 T; 1 other;\n"
            "     acgtacgtac gtn" + std::string(70 - 19, ' ') + "        13\n"
            "//\n");
}

TEST(WriteEmbl, HeaderLines) {
  const Alphabet ascii = alphabetNamed("ascii");
  const Alphabet protein = alphabetNamed("protein");
  const Alphabet rna = alphabetNamed("rna2");
  const struct {
    const char* what;
    Sequence record;
    std::string idAndAc;
  } cases[] = {
      {"semicolons left out of the ID word, the AC line as read",
       makeRecord(ascii, "X56734; S46826;_CDS_14-19", "ac"),
       "ID   X56734_S46826_CDS_14-19; SV 1; linear; unassigned DNA; STD; UNC; 2 BP.\nAC   X56734; S46826;_CDS_14-19\n"},
      {"blanks at the ends dropped, inside one '_'", makeRecord(ascii, " a \t b\r", "ac"),
       "ID   a_b; SV 1; linear; unassigned DNA; STD; UNC; 2 BP.\nAC    a   b\n"},
      {"no name", makeRecord(ascii, std::nullopt, "ac"), "ID   ; SV 1; linear; unassigned DNA; STD; UNC; 2 BP.\nAC   \n"},
      {"protein", makeRecord(protein, "p", "MKV"), "ID   p; SV 1; linear; protein; STD; UNC; 3 AA.\nAC   p\n"},
      {"RNA", makeRecord(rna, "r", "ACGU"), "ID   r; SV 1; linear; unassigned RNA; STD; UNC; 4 BP.\nAC   r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = written(c.record);
    EXPECT_EQ(linesWith(text, "ID") + linesWith(text, "AC"), c.idAndAc);
  }
  EXPECT_EQ(linesWith(written(makeRecord(protein, "p", "MKV")), "SQ"), "SQ   Sequence 3 AA;\n");
  EXPECT_EQ(linesWith(written(makeRecord(rna, "r", "ACGU")), "SQ"),
            "SQ   Sequence 4 BP; 1 A; 1 C; 1 G; 0 T; 1 other;\n");
}

TEST(WriteEmbl, DescriptionLines) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string words = "word " + std::string(68, 'w') + " tail";
  const struct {
    const char* what;
    std::optional<std::string> comment;
    std::string lines;
  } cases[] = {
      {"no comment, no DE line", std::nullopt, ""},
      {"an empty comment", "", "DE\n"},
      {"a line per comment line, carriage returns dropped", "/gene=\"a\"\r\n/note=\"b\"",
       "DE   /gene=\"a\"\nDE   /note=\"b\"\n"},
      {"wrapped at a blank before column 80", words, "DE   word " + std::string(68, 'w') + "\nDE   tail\n"},
      {"cut at column 80 without a blank", std::string(80, 'x'),
       "DE   " + std::string(75, 'x') + "\nDE   xxxxx\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence s = makeRecord(ascii, "s", "a");
    s.comment = c.comment;
    EXPECT_EQ(linesWith(written(s), "DE"), c.lines);
  }
}

TEST(WriteEmbl, FeatureTable) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string longJoin = "join(";
  for (int i = 0; i < 12; ++i) longJoin += (i ? "," : "") + std::to_string(100 * i + 1) + ".." + std::to_string(100 * i + 50);
  longJoin += ")";
  const struct {
    const char* what;
    std::vector<Feature> features;
    std::string lines;
  } cases[] = {
      {"a source feature is added when there is none", {feature("CDS", "2..5", "/x=1")},
       "FT   source          1..1200\nFT   CDS             2..5\nFT                   /x=1\n"},
      {"a source feature of the record stays where it is",
       {feature("CDS", "2..5", ""), feature("source", "1..1200", "/organism=\"o\"")},
       "FT   CDS             2..5\nFT   source          1..1200\nFT                   /organism=\"o\"\n"},
      {"complement and join; no qualifier lines for empty qualifiers",
       {feature("source", "1..1200", std::nullopt), feature("mRNA", "complement(join(3..9,20..30))", "")},
       "FT   source          1..1200\nFT   mRNA            complement(join(3..9,20..30))\n"},
      {"segments listed right to left on the complement strand are written left to right",
       {feature("source", "1..1200", std::nullopt), feature("CDS", "join(complement(9..12),complement(2..5))", "")},
       "FT   source          1..1200\nFT   CDS             complement(join(2..5,9..12))\n"},
      {"a long location breaks after a comma before column 80",
       {feature("source", "1..1200", std::nullopt), feature("CDS", longJoin, std::nullopt)},
       "FT   source          1..1200\n"
       "FT   CDS             join(1..50,101..150,201..250,301..350,401..450,501..550,\n"
       "FT                   601..650,701..750,801..850,901..950,1001..1050,1101..1150)\n"},
      {"qualifier lines broken after 59 characters, without blank lines",
       {feature("source", "1..1200", "/note=\"" + std::string(51, 'n') + "\"\n/translation=\"" +
                                         std::string(60, 'M') + "\"")},
       "FT   source          1..1200\n"
       "FT                   /note=\"" + std::string(51, 'n') + "\"\n"
       "FT                   /translation=\"" + std::string(45, 'M') + "\n"
       "FT                   " + std::string(15, 'M') + "\"\n"},
      {"a feature without segments is left out",
       {feature("source", "1..1200", std::nullopt), feature("gene", "", "/gene=\"x\"")},
       "FT   source          1..1200\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence s = makeRecord(ascii, "s", std::string(1200, 'a'));
    s.features.emplace().items = c.features;
    EXPECT_EQ(linesWith(written(s), "FT"), c.lines);
  }
}

TEST(WriteEmbl, SequenceLines) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string letters;
  for (int i = 0; i < 61; ++i) letters.push_back("ACGT"[i % 4]);
  const std::string text = written(makeRecord(ascii, "s", letters));
  EXPECT_NE(text.find("SQ   Sequence 61 BP; 16 A; 15 C; 15 G; 15 T; 0 other;\n"
                      "     acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt        60\n"
                      "     a" + std::string(70 - 6, ' ') + "        61\n"
                      "//\n"),
            std::string::npos)
      << text;
  // No letters: the SQ line is followed by "//" at once, and no source feature is made up.
  const std::string empty = written(makeRecord(ascii, "e", ""));
  EXPECT_EQ(linesWith(empty, "FT"), "");
  EXPECT_NE(empty.find("SQ   Sequence 0 BP; 0 A; 0 C; 0 G; 0 T; 0 other;\n//\n"), std::string::npos);
}

TEST(WriteEmbl, WhatARecordSaysOfItself) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, "P1", "acgt");
  s.topology = Topology::circular;
  s.definition = "Plasmid one.";
  s.version = "P1.3";
  s.comment = "not written: the definition stands in the DE lines";
  const std::string text = written(s);
  EXPECT_EQ(text.substr(0, text.find("FH")),
            "ID   P1; SV 3; circular; unassigned DNA; STD; UNC; 4 BP.\nXX\nAC   P1\nXX\nDE   Plasmid one.\nXX\n");
}

TEST(WriteEmbl, LongQualifierLinesBreakAtBlanks) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, "x", "acgt");
  s.features.emplace().items = {
      feature("gene", "1..2", "/note=\"" + std::string(40, 'a') + " " + std::string(30, 'b') + "\"\n\n/gene=\"g\"")};
  const std::string text = written(s);
  EXPECT_NE(text.find("FT                   /note=\"" + std::string(40, 'a') + "\n" + "FT                   " +
                      std::string(30, 'b') + "\"\nFT                   \nFT                   /gene=\"g\"\n"),
            std::string::npos)
      << text;
}

// What the writer writes, the reader reads back: names, letters, features.
TEST(WriteEmbl, ReadsBack) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  set.sequences.push_back(makeRecord(ascii, "X56734", std::string(130, 'g')));
  set.sequences.back().features.emplace().items = {
      feature("CDS", "complement(join(3..9,20..30))", "/gene=\"abc\"\n/note=\"two words\""),
      feature("gene", "5", "")};
  set.sequences.push_back(makeRecord(ascii, "second", "acgt"));
  CharWriter out;
  writeEmbl(set, out);
  CharReader in = CharReader::fromString(out.text());
  SequenceSet back;
  readEmbl(back, ascii, &featureKeys("embl"), in);
  ASSERT_EQ(back.sequences.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.sequences[i].name, set.sequences[i].name);
    EXPECT_EQ(symbolsOf(back.sequences[i]), symbolsOf(set.sequences[i]));
  }
  const std::vector<Feature>& features = back.sequences[0].features->items;
  ASSERT_EQ(features.size(), 3u);  // the source feature written comes first
  EXPECT_STREQ(keyName(features[0]), "source");
  EXPECT_EQ(features[1].segments, set.sequences[0].features->items[0].segments);
  EXPECT_EQ(features[1].strand, 1);
  EXPECT_EQ(features[1].qualifiers, "/gene=\"abc\"\n/note=\"two words\"");
  EXPECT_EQ(features[2].segments, set.sequences[0].features->items[1].segments);
  EXPECT_EQ(features[2].qualifiers, "");
}

}  // namespace
