#include "formats/plain/nbrf.h"

#include "core/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
  std::string type;
  std::string name;
  std::string comment;
  std::string symbols;
};

SequenceSet read(const Alphabet& alphabet, std::string_view text) { return readText(readNbrf, alphabet, text); }

TEST(ReadNbrf, Records) {
  const Alphabet protein = alphabetNamed("protein");
  const struct {
    const char* description;
    std::string in;
    std::vector<Expected> records;
  } cases[] = {
      {"two records as a PIR database holds them",
       ">P1;CRAB_ANAPL\nALPHA CRYSTALLIN B CHAIN (ALPHA(B)-CRYSTALLIN).\n"
       "  MDITIHNPLI RRPLFSWLAP\n  SRIFDQ*\n\n>P1;CRAB_BOVIN\nALPHA CRYSTALLIN B CHAIN.\n"
       "  MDIAIH*\n",
       {{"P1", "CRAB_ANAPL", "ALPHA CRYSTALLIN B CHAIN (ALPHA(B)-CRYSTALLIN).",
         "MDITIHNPLIRRPLFSWLAPSRIFDQ"},
        {"P1", "CRAB_BOVIN", "ALPHA CRYSTALLIN B CHAIN.", "MDIAIH"}}},
      {"a '*' in the title is title text, not the end of the sequence",
       ">P1;HLA00132\nHLA-B*07:02:01 class I\nMLVMAPRTVL*\n",
       {{"P1", "HLA00132", "HLA-B*07:02:01 class I", "MLVMAPRTVL"}}},
      {"CR LF line ends", ">P1;A\r\ntitle\r\nMK\r\nV*\r\n", {{"P1", "A", "title", "MKV"}}},
      {"text before the first header and after a '*' is skipped",
       "junk\n>P1;A\nt\nMK* trailing\nmore junk\n>F1;B\nu\nW*\n",
       {{"P1", "A", "t", "MK"}, {"F1", "B", "u", "W"}}},
      {"position numbers and blanks are not positions", ">P1;A\nt\n1 MKV 4\n  WW 6*\n",
       {{"P1", "A", "t", "MKVWW"}}},
      {"without '*' the sequence ends at the next header", ">P1;A\nt\nMK\n>P1;B\nu\nW*\n",
       {{"P1", "A", "t", "MK"}, {"P1", "B", "u", "W"}}},
      {"without '*' at the end of the input", ">P1;A\nt\nMK", {{"P1", "A", "t", "MK"}}},
      {"a header without a type", ">NAME\ntitle\nMK*\n", {{"", "NAME", "title", "MK"}}},
      {"words after the name are dropped", ">P1;NAME more words\nt\nK*\n",
       {{"P1", "NAME", "t", "K"}}},
      {"blanks after the ';'", ">P1; NAME\nt\nK*\n", {{"P1", "NAME", "t", "K"}}},
      {"an empty title", ">DL;X\n\nACGT*\n", {{"DL", "X", "", "ACGT"}}},
      {"a header straight after a header", ">P1;A\n>P1;B\nt\nK*\n",
       {{"P1", "A", "", ""}, {"P1", "B", "t", "K"}}},
      {"no positions", ">P1;A\nt\n*\n", {{"P1", "A", "t", ""}}},
      {"a header at the end of the input", ">P1;A", {{"P1", "A", "", ""}}},
      {"no header at all", "MKV*\n", {}},
      {"empty input", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SequenceSet set = read(protein, c.in);
    ASSERT_EQ(set.sequences.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const Sequence& s = set.sequences[i];
      EXPECT_EQ(s.nbrfType, c.records[i].type);
      EXPECT_EQ(s.name, c.records[i].name);
      EXPECT_EQ(s.comment, c.records[i].comment);
      EXPECT_EQ(symbolsOf(s), c.records[i].symbols);
      EXPECT_EQ(s.length, s.codes.size());
      EXPECT_EQ(s.alphabet, &protein);
      EXPECT_FALSE(s.assignment);
      EXPECT_FALSE(s.features);
    }
  }
}

TEST(ReadNbrf, SequenceLongerThanTheInputBuffer) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string letters;
  for (int i = 0; i < 400000; ++i) letters.push_back("MKVW"[i % 4]);
  std::string text = ">P1;LONG\ntitle\n";
  for (std::size_t k = 0; k < letters.size(); k += 60) text += letters.substr(k, 60) + "\n";
  text += "*\n>P1;NEXT\nt\nK*\n";
  SequenceSet set = read(ascii, text);
  ASSERT_EQ(set.sequences.size(), 2u);
  EXPECT_EQ(symbolsOf(set.sequences[0]), letters);
  EXPECT_EQ(*set.sequences[1].name, "NEXT");
}

// The '*' that ends a sequence takes the rest of its line with it wherever
// the buffer ends around it (a file is read 128 KiB at a time; a string read
// whole has no seam).
TEST(ReadNbrf, EndMarkAtABufferSeam) {
  const Alphabet ascii = alphabetNamed("ascii");
  constexpr std::size_t kBuffer = 1 << 17;
  const std::string head = ">P1;LONG\ntitle\n";
  for (std::size_t shift = 0; shift < 5; ++shift) {
    const std::string letters(kBuffer - 1 - head.size() - 3 + shift, 'K');
    const std::string text = head + letters + "*x\r\n>P1;NEXT\nt\nW*\n";
    SequenceSet set;
    ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) { readNbrf(set, ascii, in); }));
    ASSERT_EQ(set.sequences.size(), 2u) << shift;
    EXPECT_TRUE(symbolsOf(set.sequences[0]) == letters) << shift;
    EXPECT_EQ(*set.sequences[1].name, "NEXT") << shift;
    EXPECT_EQ(symbolsOf(set.sequences[1]), "W") << shift;
  }
}

// A record of an NBRF entry: its name, letters, title and two-letter type.
Sequence record(const Alphabet& alphabet, std::string name, std::string_view letters,
                std::optional<std::string> comment, std::string type = "") {
  Sequence s = makeRecord(alphabet, std::move(name), letters, std::nullopt, std::move(comment));
  s.nbrfType = std::move(type);
  return s;
}

TEST(NbrfType, KeptOrToldByAlphabetOrLetters) {
  const Alphabet protein = alphabetNamed("protein"), dna2 = alphabetNamed("dna2"),
                 dna1 = alphabetNamed("dna1"), rna2 = alphabetNamed("rna2"),
                 rna1 = alphabetNamed("rna1"), ascii = alphabetNamed("ascii"),
                 other = alphabetNamed("alphanumeric");
  const struct {
    const char* description;
    const Alphabet& alphabet;
    const char* letters;
    const char* type;
    const char* want;
  } cases[] = {
      {"the record's own type wins", dna2, "ACGT", "DC", "DC"},
      {"protein alphabet", protein, "ACGT", "", "P1"},
      {"dna2", dna2, "ACGT", "", "DL"},
      {"dna1", dna1, "GATC", "", "DL"},
      {"rna2", rna2, "ACGU", "", "RL"},
      {"rna1", rna1, "GAUC", "", "RL"},
      {"ascii DNA letters, either case", ascii, "acgtNNAC-", "", "DL"},
      {"ascii RNA letters", ascii, "ACGU", "", "RL"},
      {"ascii protein letters", ascii, "MKVL", "", "P1"},
      {"ascii T and U together", ascii, "ACTU", "", "P1"},
      {"ascii without letters", ascii, "", "", "P1"},
      {"alphanumeric DNA letters", other, "ACGT", "", "DL"},
      {"a type of the wrong size is not used", ascii, "MK", "P", "P1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(nbrfTypeOf(record(c.alphabet, "x", c.letters, std::nullopt, c.type)), c.want);
  }
}

TEST(WriteNbrf, Layout) {
  const Alphabet protein = alphabetNamed("protein"), dna2 = alphabetNamed("dna2");
  const struct {
    const char* description;
    Sequence record;
    std::uint16_t width;
    const char* want;
  } cases[] = {
      {"type kept, title, wrapped sequence, '*' after the last symbol",
       record(protein, "CRAB_ANAPL", "MDITIHNPLIRR", "ALPHA CRYSTALLIN B", "F1"), 5,
       ">F1;CRAB_ANAPL\nALPHA CRYSTALLIN B\nMDITI\nHNPLI\nRR*\n"},
      {"no type: from the alphabet", record(dna2, "X", "ACGT", "d"), 60, ">DL;X\nd\nACGT*\n"},
      {"no comment: an empty title line", record(dna2, "X", "AC", std::nullopt), 60,
       ">DL;X\n\nAC*\n"},
      {"no positions: '*' on a line of its own", record(protein, "E", "", "t"), 60,
       ">P1;E\nt\n*\n"},
      {"blanks in the name, line ends in the comment", record(protein, "a b\tc\r", "K", "x\ny\r"),
       60, ">P1;a_b_c\nx y\nK*\n"},
      {"a full last line keeps the '*'", record(protein, "F", "MKVW", "t"), 2, ">P1;F\nt\nMK\nVW*\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    CharWriter out;
    writeNbrf(c.record, out, c.width);
    EXPECT_EQ(out.text(), c.want);
  }
}

TEST(WriteNbrf, ReadsBack) {
  const Alphabet protein = alphabetNamed("protein");
  const std::string line = "MLVMAPRTVLLLLSAALALTETWAGSHSMRYFYTSVSRPGRGEPRFISVGYVDDTQFVRF";
  ASSERT_EQ(line.size(), 60u);
  const std::string text = ">P1;HLA00132\nHLA-B*07:02:01 class I\n" + line + "\n" + line +
                           "\nDSDAAS*\n>N3;TRNA\ntransfer RNA\n*\n";
  SequenceSet set = read(protein, text);
  CharWriter out;
  writeNbrf(set, out, 60);
  EXPECT_EQ(out.text(), text);
}

}  // namespace
