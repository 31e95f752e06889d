#include "ops/pattern_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

TEST(ExtractMatches, FlanksNamesAndStops) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const char* text;
    const char* pattern;
    std::uint32_t b, e;
    std::vector<std::string> want;
  } cases[] = {
      {"AACGTTACGT", "ACG", 1, 2, {"x_1-6=AACGTT"}},  // the second match lacks its right flank
      {"AACGTTACGT", "ACG", 0, 0, {"x_2-4=ACG", "x_7-9=ACG"}},
      {"AACGTTACGT", "ACG", 0, 1, {"x_2-5=ACGT", "x_7-10=ACGT"}},
      {"AACGTTACGT", "ACG", 11, 0, {}},                    // b beyond the length
      {"ACGACG", "^ACG", 0, 0, {"x_1-3=ACG"}},             // "^" only in the first search
      {"GACGACG", "^ACG", 1, 0, {"x_1-4=GACG"}},           // ... and at offset b
      {"ACGT", "acg", 0, 0, {}},                            // the text is spelled upper-case
      {"ACGT", "T$", 0, 0, {"x_4-4=T"}},
      {"AAAA", "AA", 0, 0, {"x_1-2=AA", "x_3-4=AA"}},      // matches never overlap
      {"GA-TC", "[AT]+", 0, 0, {"x_2-2=A", "x_4-4=T"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    SequenceSet input, result;
    input.sequences.push_back(makeRecord(dna2, "x", c.text));
    Regex regex(c.pattern);
    extractMatches(result, input, regex, c.b, c.e);
    EXPECT_EQ(pieces(result), c.want);
  }
}

TEST(ExtractMatches, EmptyMatchesAreTakenOnceAndTheSearchMovesOn) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* pattern;
    std::vector<std::string> want;
  } cases[] = {
      {"A*", {"x_1-0=", "x_2-3=AA", "x_4-3=", "x_5-4="}},
      {"$", {"x_5-4="}},  // found from the start, not again from its own position
      {"^", {"x_1-0="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    SequenceSet input, result;
    input.sequences.push_back(makeRecord(ascii, "x", "CAAC"));
    Regex regex(c.pattern);
    extractMatches(result, input, regex, 0, 0);
    EXPECT_EQ(pieces(result), c.want);
  }
}

TEST(ExtractMatches, NamesWithoutOrWithEmptySourceNames) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(ascii, std::nullopt, "xxGATx"));
  input.sequences.push_back(makeRecord(ascii, "", "xxGATx"));
  input.sequences.push_back(makeRecord(ascii, "none", ""));  // no codes: skipped
  Regex regex("GAT");
  extractMatches(result, input, regex, 0, 0);
  EXPECT_EQ(pieces(result), (std::vector<std::string>{"3-5=GAT", "_3-5=GAT"}));
}

TEST(ExtractMatches, PiecesCarryTheirAssignmentButNoComment) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet input, result;
  Sequence s = makeRecord(ascii, "s", "ACGTACGT", "abcdefgh");
  s.comment = "note";
  input.sequences.push_back(s);
  Regex regex("GTA");
  extractMatches(result, input, regex, 1, 1);
  ASSERT_EQ(result.sequences.size(), 1u);
  const Sequence& p = result.sequences[0];
  EXPECT_EQ(p.name, "s_2-6");
  EXPECT_EQ(symbolsOf(p), "CGTAC");
  EXPECT_EQ(p.assignment, "bcdef");
  EXPECT_FALSE(p.comment);
  EXPECT_EQ(p.alphabet, &ascii);
}

TEST(ExtractMatches, ManyMatchesInOneLongSequence) {
  // Each search starts where the last ended; the count shows no match is lost.
  const Alphabet dna2 = alphabetNamed("dna2");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "GAATTCGT";
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(dna2, "g", text));
  Regex literal("GAATTC"), regex("GA[AT]+TC");
  extractMatches(result, input, literal, 0, 0);
  extractMatches(result, input, regex, 0, 0);
  EXPECT_EQ(result.sequences.size(), 40000u);
  EXPECT_EQ(result.sequences.back().name, "g_159993-159998");
}

}  // namespace

namespace {

TEST(ExtractMatches, SearchesOfTheCodesGiveWhatTheSpelledTextGives) {
  // ".+", ".*" and literal patterns are answered from the codes; "(...)"
  // around them forces the matcher over the spelled text.
  const Alphabet ascii = alphabetNamed("ascii"), dna1 = alphabetNamed("dna1"), dna2 = alphabetNamed("dna2");
  const struct {
    const Alphabet* alphabet;
    std::string text;
  } sources[] = {
      {&dna2, "GAATTCnnGAATTCGAATT"}, {&dna1, "acgtnGAT"}, {&ascii, std::string("ab\0cd\0\0ab", 9)},
      {&ascii, std::string("\0", 1)}, {&dna2, "u-GA"},
  };
  const char* patterns[] = {".+", ".*", "GAATTC", "AT", "G", "ab", "-", "N", "n"};
  for (const auto& source : sources) {
    for (const char* pattern : patterns) {
      for (std::uint32_t b : {0u, 1u, 3u}) {
        for (std::uint32_t e : {0u, 2u}) {
          SCOPED_TRACE(std::string(pattern) + " b=" + std::to_string(b) + " e=" + std::to_string(e));
          SequenceSet input, fast, slow;
          input.sequences.push_back(makeRecord(*source.alphabet, "x", source.text));
          Regex shortcut(pattern), matcher("(" + std::string(pattern) + ")");
          extractMatches(fast, input, shortcut, b, e);
          extractMatches(slow, input, matcher, b, e);
          EXPECT_EQ(pieces(fast), pieces(slow));
        }
      }
    }
  }
}

TEST(ExtractMatches, StrandsCircleAndCutFlanks) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const char* description;
    const char* pattern;
    const char* text;
    std::uint32_t b, e;
    bool both, circular, cut;
    std::optional<std::uint32_t> mismatches;
    std::vector<std::string> expected;
  } cases[] = {
      {"reverse hit, -e flank before it", "CCTTTG", "TTGGATCCAAGCAAAGG", 0, 1, true, false, false, {},
       {"s_11-17_C=CCTTTGC"}},
      {"palindrome on both strands", "GAATTC", "AGAATTCA", 0, 0, true, false, false, {},
       {"s_2-7=GAATTC", "s_2-7_C=GAATTC"}},
      {"hit across the origin, flanks wrap", "GAATTC", "TTCAAAAGAA", 1, 2, false, true, false, {},
       {"s_7-5=AGAATTCAA"}},
      {"circular hit found once", "AAG", "AGAAAAAAAA", 0, 0, false, true, false, {}, {"s_10-2=AAG"}},
      {"flanks cut at both ends", "GAA", "GAACCGAA", 2, 2, false, false, true, {},
       {"s_1-5=GAACC", "s_4-8=CCGAA"}},
      {"without cutting, the first hit is skipped and the last ends the walk", "GAA", "GAACCGAA", 2, 2,
       false, false, false, {}, {}},
      {"mismatches on both strands", "GAATTT", "GAATTCAAA", 0, 0, true, false, false, 1,
       {"s_1-6=GAATTC", "s_1-6_C=GAATTC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    SequenceSet input, result;
    input.sequences.push_back(makeRecord(dna2, "s", c.text));
    Regex regex(c.pattern);
    PatternSearch search;
    search.regex = &regex;
    search.rules = {c.b, c.e, c.circular, c.cut};
    search.bothStrands = c.both;
    if (c.mismatches) {
      search.letters = c.pattern;
      search.mismatches = *c.mismatches;
    }
    extractMatches(result, input, search);
    EXPECT_EQ(pieces(result), c.expected);
    for (const Sequence& piece : result.sequences) {
      ASSERT_TRUE(piece.origin);
      EXPECT_EQ(piece.origin->reverse, piece.name->ends_with("_C"));
    }
  }
}

TEST(ExtractMatches, PiecesHandedOnInBatchesComeInTheSameOrder) {
  const Alphabet dna2 = alphabetNamed("dna2");
  SequenceSet input;
  input.sequences.push_back(makeRecord(dna2, "s", "GAATTCAGAATTCTTGAATTCGGGAATTC"));
  Regex regex("GAATTC");
  for (bool both : {false, true}) {
    SCOPED_TRACE(both ? "both strands" : "forward strand");
    PatternSearch whole;
    whole.regex = &regex;
    whole.bothStrands = both;
    SequenceSet all;
    extractMatches(all, input, whole);

    PatternSearch batched = whole;
    batched.handOnEvery = 3;
    std::vector<std::string> handed;
    batched.handOn = [&](SequenceSet& got) {
      EXPECT_EQ(got.sequences.size(), 3u);
      for (const std::string& piece : pieces(got)) handed.push_back(piece);
      got.sequences.clear();
    };
    SequenceSet rest;
    extractMatches(rest, input, batched);
    for (const std::string& piece : pieces(rest)) handed.push_back(piece);
    EXPECT_EQ(handed, pieces(all));
    EXPECT_LT(rest.sequences.size(), 3u);
  }
}

}  // namespace
