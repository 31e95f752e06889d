#include "formats/annotated/embl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
  SequenceSet set;
  std::string errors;
};

Read read(std::string_view text, const Alphabet& alphabet, const FeatureKeyTable* keys) {
  Read result;
  CharReader in = CharReader::fromString(text);
  testing::internal::CaptureStderr();
  readEmbl(result.set, alphabet, keys, in);
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

TEST(ReadEmbl, Records) {
  const Alphabet ascii = alphabetNamed("ascii");
  FeatureKeyTable keys;
  setUpFeatureKeys(keys, "embl");
  const struct {
    const char* what;
    std::string in;
    std::vector<std::string> names;
    std::vector<std::string> letters;
  } cases[] = {
      {"one record",
       "ID   X56734; SV 1; linear\nXX\nAC   X56734; S46826;\nFH   Key\nFT   CDS  1..3\nSQ   Sequence 20 BP;\n"
       "     gatcctccat atacaacggt         20\n//\n",
       {"X56734; S46826;"}, {"gatcctccatatacaacggt"}},
      {"AC needs three spaces", "AC X\nACX\nAC   B\nSQ   \n acgt 4\n//\n", {"B"}, {"acgt"}},
      {"nothing after AC", "AC   \nSQ\nSQ   x\nac\n//\n", {""}, {"ac"}},
      {"two records, blank lines after", "AC   A\nSQ   \nAA\n//\nAC   B\nSQ   \nCC\n//\n\n\r\n", {"A", "B"},
       {"AA", "CC"}},
      {"stray text after the last record", "AC   A\nSQ   \nAA\n//\nXX\n", {"A"}, {"AA"}},
      {"no AC", "ID   x\nSQ   \nAA\n//\n", {}, {}},
      {"empty input", "", {}, {}},
      {"no SQ before the end", "AC   A\nFT   x\n", {"A"}, {""}},
      {"CR LF lines", "AC   A;\r\nSQ   \r\n ac 2\r\n gt 4\r\n//\r\n", {"A;\r"}, {"acgt"}},
      {"sequence to the end without //", "AC   A\nSQ   \n a c\n g", {"A"}, {"acg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read(c.in, ascii, &keys);
    ASSERT_EQ(r.set.sequences.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const Sequence& s = r.set.sequences[i];
      EXPECT_EQ(s.name, c.names[i]);
      EXPECT_EQ(symbolsOf(s), c.letters[i]);
      EXPECT_EQ(s.length, c.letters[i].size());
      ASSERT_TRUE(s.features);
      EXPECT_TRUE(s.features->items.empty());
      EXPECT_FALSE(s.assignment);
      EXPECT_FALSE(s.comment);
    }
    EXPECT_EQ(r.errors, "");
  }
}

TEST(ReadEmbl, WithoutKeyTableNoFeatureList) {
  const Alphabet ascii = alphabetNamed("ascii");
  Read r = read("AC   A\nSQ   \nAC\n//\n", ascii, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_FALSE(r.set.sequences[0].features);
}

TEST(ReadEmbl, UnknownLettersAreReplacedWithAWarning) {
  const Alphabet dna1 = alphabetNamed("dna1");
  Read r = read("AC   X1;\nSQ   \n acgtn 5\n Nx\n//\n", dna1, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "ACGTGGG");
  EXPECT_EQ(r.set.sequences[0].codes[4], 0);
  EXPECT_EQ(r.errors,
            "readGenbank warning: Unknown letter 'n' replaced with 'G' in sequence X1;.\n"
            "readGenbank warning: Unknown letter 'N' replaced with 'G' in sequence X1;.\n"
            "readGenbank warning: Unknown letter 'x' replaced with 'G' in sequence X1;.\n");
}

TEST(ReadEmbl, LettersOfEitherCaseTakeTheSymbolsCode) {
  const Alphabet protein = alphabetNamed("protein");
  Read r = read("AC   P\nSQ   \n mkLV\n//\n", protein, nullptr);
  ASSERT_EQ(r.set.sequences.size(), 1u);
  EXPECT_EQ(symbolsOf(r.set.sequences[0]), "MKLV");
  EXPECT_EQ(r.errors, "");
}

}  // namespace
