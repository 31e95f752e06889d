#include "driver/format_guess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(FirstLineOf, SkipsBlankLinesAndLineEnds) {
  const struct {
    const char* description;
    std::string_view start;
    std::string_view want;
  } cases[] = {
      {"one line", "LOCUS       X\nDEFINITION\n", "LOCUS       X"},
      {"CR LF", "ID   X;\r\nAC\r\n", "ID   X;"},
      {"blank lines first", "\n  \t\r\n>s1\nAC\n", ">s1"},
      {"cut off by the end", "##gff-ver", "##gff-ver"},
      {"only white space", " \n\t\r\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(firstLineOf(c.start), c.want);
  }
}

TEST(FormatGuessWarning, NamesTheLikelyFormat) {
  const RecordsRead none = RecordsRead::none, some = RecordsRead::some;
  const struct {
    const char* description;
    const char* format;
    OperandLook look;
    const char* want;  // "" for no warning
  } cases[] = {
      {"fasta on GenBank", "fasta", {"x.gb", "LOCUS       SCU49845     5028 bp    DNA", some},
       "x.gb starts like GenBank, not like fasta input; try -I gb.\n"},
      {"embl on GenBank reads nothing", "embl", {"x.gb", "LOCUS       X", none},
       "No record read from x.gb as embl; it starts like GenBank, try -I gb.\n"},
      {"gb on EMBL", "GB", {"x.embl", "ID   X56734; SV 1; linear", none},
       "No record read from x.embl as GB; it starts like EMBL, try -I embl.\n"},
      {"tab on FASTA (the default format)", "tab", {"genome.fa", ">chr1 assembled", some},
       "genome.fa starts like FASTA, not like tab input; try -I fasta.\n"},
      {"tab on FASTQ", "tab", {"-", "@read1 1:N:0", some},
       "standard input starts like FASTQ, not like tab input; try -I fastq.\n"},
      {"genbank on FASTA", "genbank", {"a.fa", ">s1", none},
       "No record read from a.fa as genbank; it starts like FASTA, try -I fasta.\n"},
      {"embl on GFF3", "embl", {"a.gff3", "##gff-version 3", none},
       "No record read from a.gff3 as embl; it starts like GFF3, try -I gff3.\n"},
      {"tab on standard PIR", "tab", {"p.pir", ">P1;CRAB_ANAPL", some},
       "p.pir starts like PIR (NBRF), not like tab input; try -I nbrf.\n"},
      {"raw on GenBank", "raw", {"x.gb", "LOCUS\tX", some},
       "x.gb starts like GenBank, not like raw input; try -I gb.\n"},
      {"nothing read, start not known", "gb", {"notes.txt", "just some text", none},
       "No record read from notes.txt as gb.\n"},

      {"each format on its own start", "gb", {"x.gb", "LOCUS       X", some}, ""},
      {"embl on its own start", "embl", {"x.embl", "ID   X", some}, ""},
      {"fasta on FASTA", "FASTA", {"a.fa", ">s1", some}, ""},
      {"fsa on FASTA", "fsa", {"a.fa", ">s1", some}, ""},
      {"pir on FASTA, records read", "pir", {"a.fa", ">s1", some}, ""},
      {"fasta on PIR, records read", "fasta", {"p.pir", ">P1;X", some}, ""},
      {"nbrf on PIR", "nbrf", {"p.pir", ">P1;X", some}, ""},
      {"ssa on FASTA, records read", "ssa3", {"a.fa", ">s1", some}, ""},
      {"how on FASTA, nothing read", "how", {"a.fa", ">s1", none},
       "No record read from a.fa as how; it starts like FASTA, try -I fasta.\n"},
      {"fasta on PIR, nothing read", "fasta", {"p.pir", ">P1;X", none},
       "No record read from p.pir as fasta; it starts like PIR (NBRF), try -I nbrf.\n"},
      {"a LOCUS word that is longer", "fasta", {"a", "LOCUSTS", some}, ""},
      {"an ID line without the three blanks", "tab", {"a", "ID\tACGT", some}, ""},
      {"a line that starts with none of them", "tab", {"a", "s1\tACGT", some}, ""},
      {"an empty operand", "gb", {"empty.gb", "", none}, ""},
      {"an unknown format name is not told", "genbnak", {"x.gb", "LOCUS       X", none}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::optional<std::string> got = formatGuessWarning(c.format, c.look);
    EXPECT_EQ(got.value_or(""), c.want);
  }
}

TEST(FormatOfStart, EachRuleAndWhereItWaits) {
  const HeadEnd open = HeadEnd::open, full = HeadEnd::full, whole = HeadEnd::whole;
  const struct {
    const char* description;
    std::string_view head;
    HeadEnd end;
    const char* want;  // "" while more bytes are needed
  } cases[] = {
      {"FASTA from its first byte", ">", open, "fasta"},
      {"FASTA after blank lines", "\n \t\r\n>s1\nAC\n", whole, "fasta"},
      {"FASTQ", "@r1\nACGT\n+\nIIII\n", whole, "fastq"},
      {"FASTQ with CR LF", "@r1\r\nACGT\r\n+r1\r\nIIII\r\n", whole, "fastq"},
      {"FASTQ of no bases", "@r1\n\n+\n\n", whole, "fastq"},
      {"FASTQ waits for its third line", "@r1\nACGT\n", open, ""},
      {"FASTQ waits for the end of its header", "@r1 1:N:0", open, ""},
      {"FASTQ whose sequence runs past the look", "@r1\nACGTACGT", full, "fastq"},
      {"'@' without a '+' line is tab", "@r1\nACGT\nIIII\n", whole, "tab"},
      {"'@' cut off before a '+' line is tab", "@r1\nACGT", whole, "tab"},
      {"'@' on a tab line is tab", "@r1\tACGT\n@r2\tGG\n+\n", whole, "tab"},
      {"'@' then a line with a blank is tab", "@r1\nAC GT\n+\n", whole, "tab"},
      {"GenBank", "LOCUS       X 12 bp\n", whole, "gb"},
      {"GenBank, LOCUS alone on its line", "LOCUS\nORIGIN\n", whole, "gb"},
      {"GenBank waits after LOCUS", "LOCUS", open, ""},
      {"GenBank waits for the word", "LOC", open, ""},
      {"a longer word than LOCUS is tab", "LOCUSTS\tACGT\n", whole, "tab"},
      {"EMBL", "ID   X56734; SV 1;\n", whole, "embl"},
      {"EMBL waits for the blanks", "ID ", open, ""},
      {"ID without three blanks is tab", "ID\tACGT\n", whole, "tab"},
      {"GFF3", "##gff-version 3\n", whole, "gff3"},
      {"GFF3 waits for the whole mark", "##gff", open, ""},
      {"another comment is tab", "##sequence-region\n", whole, "tab"},
      {"a tab line", "s1\tACGT\n", open, "tab"},
      {"decided by its first byte", "s", open, "tab"},
      {"empty input", "", whole, "tab"},
      {"only blank lines", "\n\n", whole, "tab"},
      {"blank lines wait", "\n\n", open, ""},
      {"a blank before '>' is tab", " >s1\n", whole, "tab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::optional<std::string_view> got = formatOfStart(c.head, c.end);
    EXPECT_EQ(std::string(got.value_or("")), c.want);
  }
}

TEST(FormatFromContent, LooksNoFurtherThanTheAnswerNeeds) {
  const std::string text = "@r1\nACGT\n+\nIIII\n";
  std::size_t furthest = 0;
  // Bytes come one at a time, as from a terminal.
  auto look = [&](std::size_t n) {
    furthest = std::max(furthest, n);
    return std::string_view(text).substr(0, n);
  };
  EXPECT_EQ(formatFromContent(look, 1 << 16), "fastq");
  EXPECT_EQ(furthest, std::string("@r1\nACGT\n+").size());
  furthest = 0;
  EXPECT_EQ(formatFromContent([&](std::size_t n) { furthest = n; return std::string_view(">s1").substr(0, n); }, 64),
            "fasta");
  EXPECT_EQ(furthest, 1u);
  // A look that ends at its limit counts as full, not as the end.
  const std::string longRead = "@r1\n" + std::string(100, 'A');
  EXPECT_EQ(formatFromContent([&](std::size_t n) { return std::string_view(longRead).substr(0, n); }, 64),
            "fastq");
  EXPECT_EQ(formatFromContent([&](std::size_t n) { return std::string_view(longRead).substr(0, n); }, 1000),
            "tab");
}

TEST(FoundFormatWarning, OnlyForAStartOfAnotherFormat) {
  const struct {
    const char* description;
    const char* found;
    OperandLook look;
    const char* want;  // "" for no warning
  } cases[] = {
      {"PIR entry read as FASTA", "fasta", {"p.pir", ">P1;CRAB_ANAPL", RecordsRead::some},
       "p.pir starts like PIR (NBRF), read as fasta; try -I nbrf.\n"},
      {"standard input", "fasta", {"-", ">F1;X", RecordsRead::some},
       "standard input starts like PIR (NBRF), read as fasta; try -I nbrf.\n"},
      {"FASTA", "fasta", {"a.fa", ">s1 first", RecordsRead::some}, ""},
      {"a FASTA name with a late ';'", "fasta", {"a.fa", ">abc;d", RecordsRead::some}, ""},
      {"GenBank", "gb", {"x.gb", "LOCUS       X", RecordsRead::some}, ""},
      {"tab with '@'", "tab", {"a.tab", "@r1\tACGT", RecordsRead::some}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(foundFormatWarning(c.found, c.look).value_or(""), c.want);
  }
}

}  // namespace
