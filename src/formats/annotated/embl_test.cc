#include "formats/annotated/embl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

AnnotatedRead read(std::string_view text, const Alphabet& alphabet, const FeatureKeyTable* keys = &featureKeys("embl")) {
  return readAnnotated(readEmbl, text, alphabet, keys);
}

TEST(ReadEmbl, Records) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* what;
    std::string in;
    std::vector<std::string> names;
    std::vector<std::string> letters;
    std::string errors;
  } cases[] = {
      {"one record",
       "ID   X56734; SV 1; linear\nXX\nAC   X56734; S46826;\nFH   Key\nSQ   Sequence 20 BP;\n"
       "     gatcctccat atacaacggt         20\n//\n",
       {"X56734"}, {"gatcctccatatacaacggt"}, ""},
      {"AC needs three spaces", "AC X\nACX\nAC   B\nSQ   \n acgt 4\n//\n", {"B"}, {"acgt"}, ""},
      {"nothing after AC", "AC   \nSQ\nSQ   x\nac\n//\n", {""}, {"ac"}, ""},
      {"the first accession of the first AC line names the record", "AC   A1; A2;\nAC   A3;\nSQ   \n ac\n//\n", {"A1"},
       {"ac"}, ""},
      {"an empty AC line: the ID line's name", "ID   Q1; SV 1\nAC   \nSQ   \n ac\n//\n", {"Q1"}, {"ac"}, ""},
      {"two records, blank lines after", "AC   A\nSQ   \nAA\n//\nAC   B\nSQ   \nCC\n//\n\n\r\n", {"A", "B"},
       {"AA", "CC"}, ""},
      {"stray text after the last record", "AC   A\nSQ   \nAA\n//\nXX\n", {"A"}, {"AA"}, ""},
      {"empty input", "", {}, {}, ""},
      {"no SQ before the end", "AC   A\nXX\n", {"A"}, {""}, ""},
      {"CR LF lines", "AC   A;\r\nSQ   \r\n ac 2\r\n gt 4\r\n//\r\n", {"A"}, {"acgt"}, ""},
      {"sequence to the end without //", "AC   A\nSQ   \n a c\n g", {"A"}, {"acg"}, ""},
      // A record's searches end with the record.
      {"no SQ: the next record keeps its letters", "ID   A;\nAC   A;\n//\nID   B;\nAC   B;\nSQ   \n gg\n//\n",
       {"A", "B"}, {"", "gg"}, ""},
      {"an ID line ends a record without //", "ID   A;\nAC   A;\nSQ   \n aa\nID   B;\nAC   B;\nSQ   \n cc\n//\n",
       {"A", "B"}, {"aa", "cc"}, ""},
      {"an ID line ends a record before its SQ", "ID   A;\nAC   A;\nID   B;\nSQ   \n cc\n//\n", {"A", "B"},
       {"", "cc"}, ""},
      {"no AC: the ID line's first word", "ID   X56734; SV 1; linear\nSQ   \nAA\n//\n", {"X56734"}, {"AA"}, ""},
      {"no AC: an old-style ID line", "ID   AA03518    standard; DNA; FUN; 4 BP.\nSQ   \n acgt\n//\n",
       {"AA03518"}, {"acgt"}, ""},
      {"neither AC nor ID", "XX\nSQ   \n acgt\n//\n", {""}, {"acgt"},
       "readGenbank warning: Record without AC or ID line gets an empty name.\n"},
      {"an ID line without a name", "ID   ;\nSQ   \n a\n//\n", {""}, {"a"},
       "readGenbank warning: Record without AC or ID line gets an empty name.\n"},
      {"// ends a sequence, an ID line in it too", "AC   A\nSQ   \n ac\n//\nAC   B\nSQ   \n gID\nIDx\n", {"A", "B"},
       {"ac", "gID"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedRead r = read(c.in, ascii);
    expectAnnotatedRecords(r.set, c.names, c.letters, ascii);
    for (const Sequence& s : r.set.sequences) EXPECT_TRUE(describe(s).empty());  // no FT lines
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST(ReadEmbl, FeatureTables) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string head = "ID   X1; SV 1; linear; mRNA; STD; PLN; 20 BP.\nXX\nAC   X1;\nXX\n"
                           "FH   Key             Location/Qualifiers\nFH\n";
  const std::string tail = "XX\nSQ   Sequence 20 BP;\n     gatcctccat atacaacggt         20\n//\n";
  const struct {
    const char* what;
    std::string table;
    std::vector<std::string> features;
    std::string errors;
  } cases[] = {
      {"key, location and qualifiers",
       "FT   source          1..20\nFT                   /organism=\"Trifolium repens\"\n"
       "FT                   /mol_type=\"mRNA\"\nFT   CDS             14..19\n",
       {"source + 0-19 [/organism=\"Trifolium repens\"\n/mol_type=\"mRNA\"]", "CDS + 13-18 []"}, ""},
      {"a location over two lines, complement join",
       "FT   CDS             complement(join(2..5,\nFT                   9..12))\nFT                   /note=\"a b\"\n",
       {"CDS - 1-4 8-11 [/note=\"a b\"]"}, ""},
      {"a qualifier value over two lines keeps its line break",
       "FT   gene            3\nFT                   /note=\"one\nFT                   two\"\n",
       {"gene + 2-2 [/note=\"one\ntwo\"]"}, ""},
      {"a single base and a key of 15 letters",
       "FT   misc_difference 7\n", {"misc_difference + 6-6 []"}, ""},
      {"a key the table lacks keeps its text", "FT   ncRNA           1..3\nFT   cds             4\n",
       {"ncRNA + 0-2 []", "cds + 3-3 []"}, ""},
      {"a blank line inside a quoted value does not end it",
       "FT   gene            3\nFT                   /note=\"one\n\nFT                   two\"\n"
       "FT                   /gene=\"g\"\n",
       {"gene + 2-2 [/note=\"one\ntwo\"\n/gene=\"g\"]"}, ""},
      {"a blank line after a closed value ends the feature",
       "FT   gene            3\nFT                   /note=\"one\"\n\nFT                   /x\n",
       {"gene + 2-2 [/note=\"one\"]"}, ""},
      {"a feature without location is left out", "FT   gene\nFT   CDS             1..2\n", {"CDS + 0-1 []"},
       "readGenbank warning: No location in feature 'gene'.\n"},
      {"a range invalid as listed warns; stored as complement(join(2..5,9..12))",
       "FT   CDS             join(complement(9..12),complement(2..5))\n", {"CDS - 1-4 8-11 []"},
       "readGenbank warning: Invalid range 8-4.\n"},
      {"blank FT lines and continuations without a key carry nothing",
       "FT\nFT                   /orphan\nFT   CDS             1..2\n", {"CDS + 0-1 []"}, ""},
      {"carriage returns: ignored in keys and locations, kept in qualifiers",
       "FT   CDS             1..2\r\nFT                   /x=1\r\nFT   gene            4\r\n",
       {"CDS + 0-1 [/x=1\r]", "gene + 3-3 []"}, ""},
      {"a non-FT line ends the feature", "FT   CDS             1..2\nXX\nFT                   /x=1\n",
       {"CDS + 0-1 []"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedRead r = read(head + c.table + tail, ascii);
    ASSERT_EQ(r.set.sequences.size(), 1u);
    EXPECT_EQ(describe(r.set.sequences[0]), c.features);
    EXPECT_EQ(symbolsOf(r.set.sequences[0]), "gatcctccatatacaacggt");
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST(ReadEmbl, FeaturesStayWithTheirRecord) {
  const Alphabet ascii = alphabetNamed("ascii");
  AnnotatedRead r = read("ID   A;\nAC   A;\n//\nID   B;\nAC   B;\nFT   CDS             1..2\nSQ   \n acgt\n//\n", ascii);
  ASSERT_EQ(r.set.sequences.size(), 2u);
  EXPECT_TRUE(describe(r.set.sequences[0]).empty());
  EXPECT_EQ(describe(r.set.sequences[1]), std::vector<std::string>{"CDS + 0-1 []"});
}

TEST(ReadEmbl, WithoutKeyTableNoFeatureList) {
  const Alphabet ascii = alphabetNamed("ascii");
  AnnotatedRead r = read("AC   A\nFT   CDS             1..2\nSQ   \nAC\n//\n", ascii, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_FALSE(r.set.sequences[0].features);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "AC");
}

TEST(ReadEmbl, UnknownLettersAreReplacedWithAWarning) {
  const Alphabet dna1 = alphabetNamed("dna1");
  AnnotatedRead r = read("AC   X1;\nSQ   \n acgtn 5\n Nx\n//\n", dna1, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "ACGTGGG");
  EXPECT_EQ(r.set.sequences[0].codes[4], 0);
  EXPECT_EQ(r.errors,
            "readGenbank warning: Unknown letter 'n' replaced with 'G' in sequence X1.\n"
            "readGenbank warning: Unknown letter 'N' replaced with 'G' in sequence X1.\n"
            "readGenbank warning: Unknown letter 'x' replaced with 'G' in sequence X1.\n");
}

TEST(ReadEmbl, WhatARecordSaysOfItself) {
  expectRecordHeads(readEmbl, {
      {"an ID line of today", "ID   X1; SV 3; circular; DNA; STD; SYN; 4 BP.\nAC   X1; X2;\nDE   one\nDE   two\nSQ   \n acgt\n//\n",
       Topology::circular, "one two", "X1.3"},
      {"an older ID line", "ID   X1 standard; circular DNA; SYN; 4 BP.\nAC   X1;\nSQ   \n acgt\n//\n", Topology::circular,
       std::nullopt, std::nullopt},
      {"linear, and only the first block of DE lines",
       "ID   X1; SV 1; linear; DNA; STD; SYN; 4 BP.\nAC   X1;\nDE   a\nXX\nDE   b\nSQ   \n acgt\n//\n", Topology::linear,
       "a", "X1.1"},
      {"nothing said", "AC   X1;\nSQ   \n acgt\n//\n", std::nullopt, std::nullopt, std::nullopt},
  }, &featureKeys("embl"));
}

TEST(ReadEmbl, LocationTextKeptAsRead) {
  const Alphabet ascii = alphabetNamed("ascii");
  AnnotatedRead r = read("AC   X1;\nFT   CDS             order(1..2,\nFT                   Z9.1:5..6, 3)\n"
                         "FT   gene            2\nSQ   \n acgt\n//\n", ascii);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  const std::vector<Feature>& items = r.set.sequences[0].features->items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].locationText, "order(1..2,Z9.1:5..6,3)");
  EXPECT_EQ(items[1].locationText, "2");
}

TEST(ReadEmbl, LettersOfEitherCaseTakeTheSymbolsCode) {
  const Alphabet protein = alphabetNamed("protein");
  AnnotatedRead r = read("AC   P\nSQ   \n mkLV\n//\n", protein, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "MKLV");
  EXPECT_EQ(r.errors, "");
}

// A record read one at a time leaves the next record's ID line for the next call.
TEST(ReadEmbl, OneRecordAtATime) {
  const Alphabet ascii = alphabetNamed("ascii");
  CharReader in = CharReader::fromString("ID   A;\nSQ   \n aa\nID   B;\nSQ   \n cc\n//\n");
  Sequence record;
  readEmbl(record, ascii, &featureKeys("embl"), in);
  EXPECT_EQ(record.name, "A");
  EXPECT_EQ(symbolsOf(record), "aa");
  readEmbl(record, ascii, &featureKeys("embl"), in);
  EXPECT_EQ(record.name, "B");
  EXPECT_EQ(symbolsOf(record), "cc");
  readEmbl(record, ascii, &featureKeys("embl"), in);
  EXPECT_FALSE(record.name);
}

// The ID line that ends a record without "//" is found also where its "I" is
// the last byte of one buffer fill and its "D" the first of the next.
TEST(ReadEmbl, IdLineAcrossABufferRefill) {
  const Alphabet ascii = alphabetNamed("ascii");
  constexpr std::size_t kFill = 1 << 17;  // the reader's chunk
  const struct {
    const char* what;
    std::string head;  // the first record up to its filler lines
    std::string filler;
  } cases[] = {
      {"after sequence lines", "ID   A;\nSQ   \n", " acgtacgtac\n"},
      {"after header lines", "ID   A;\nAC   A\n", "XX\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.head;
    while (text.size() + c.filler.size() < kFill - 1) text += c.filler;
    text.append(kFill - 1 - text.size(), '\n');
    ASSERT_EQ(text.size(), kFill - 1);
    text += "ID   B;\nSQ   \n cc\n//\n";
    SequenceSet set;
    ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) { readEmbl(set, ascii, &featureKeys("embl"), in); }));
    ASSERT_EQ(set.sequences.size(), 2u);
    EXPECT_EQ(set.sequences[0].name, "A");
    EXPECT_EQ(set.sequences[1].name, "B");
    EXPECT_EQ(symbolsOf(set.sequences[1]), "cc");
  }
}

}  // namespace
