#include "core/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/alphabet.h"

namespace {

std::vector<std::pair<std::size_t, std::size_t>> walkAll(const class Regex& r, const std::string& text);

struct Hit {
  std::size_t start, end;
};

std::optional<Hit> find(const Regex& r, const std::string& text, std::size_t from, bool notBol) {
  std::size_t s, e;
  if (!r.find(text.c_str(), from, text.size(), notBol, s, e)) return std::nullopt;
  return Hit{s, e};
}

TEST(Regex, LeftmostLongestWithAbsoluteOffsets) {
  const struct {
    const char* pattern;
    const char* text;
    std::size_t from;
    bool notBol;
    long start, end;  // -1: no match
  } cases[] = {
      {"ACG", "AACGTTACGT", 1, false, 1, 4},
      {"ACG", "AACGTTACGT", 4, true, 6, 9},
      {"GA[AT]+TC", "CCGAATTTCGATC", 0, false, 2, 9},
      {"A|AC", "xACx", 0, false, 1, 3},            // POSIX: the longest alternative
      {"^AC", "GACG", 1, false, 1, 3},             // "^" holds where the search starts
      {"^AC", "GACG", 1, true, -1, -1},            // but not with notBol
      {"G$", "ACG", 0, false, 2, 3},
      {"T", "ACG", 0, false, -1, -1},
      {"CG", "ACG", 3, true, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    Regex r(c.pattern);
    ASSERT_TRUE(r.ok());
    auto hit = find(r, c.text, c.from, c.notBol);
    if (c.start < 0) {
      EXPECT_FALSE(hit);
    } else {
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->start, static_cast<std::size_t>(c.start));
      EXPECT_EQ(hit->end, static_cast<std::size_t>(c.end));
    }
  }
}

TEST(Regex, ShortcutsAgreeWithTheMatcher) {
  // The same question asked of the C library's matcher through a pattern
  // that takes no shortcut.
  const std::string texts[] = {std::string("AB\0CD\nEF", 8), std::string("\0\0A", 3), "", "GAATTCGAATTC",
                               std::string("x\0", 2), "GAATT"};
  const char* pairs[][2] = {{".+", "(.+)"}, {".*", "(.*)"}, {"GAATTC", "(GAATTC)"}, {"T", "(T)"}};
  for (const auto& pair : pairs) {
    Regex fast(pair[0]), slow(pair[1]);
    for (const std::string& text : texts) {
      for (std::size_t from = 0; from <= text.size(); ++from) {
        for (bool notBol : {false, true}) {
          SCOPED_TRACE(std::string(pair[0]) + " from " + std::to_string(from));
          auto a = find(fast, text, from, notBol);
          auto b = find(slow, text, from, notBol);
          ASSERT_EQ(a.has_value(), b.has_value());
          if (a) {
            EXPECT_EQ(a->start, b->start);
            EXPECT_EQ(a->end, b->end);
          }
        }
      }
    }
  }
}

TEST(Regex, RestartsJudgeWordBoundariesWithTheLetterBefore) {
  // A first search takes its start as the text's start; a restart sees the
  // letter before it, as one search over the whole text would.
  const struct {
    const char* description;
    const char* pattern;
    const char* text;
    std::size_t from;
    bool notBol;
    long start;  // -1: no match
  } cases[] = {
      {"first search: its start begins a word", "\\<CG", "ACGCG", 1, false, 1},
      {"restart inside a word", "\\<CG", "ACGCG", 1, true, -1},
      {"restart after a blank", "\\<CG", "A CG", 2, true, 2},
      {"\\b inside a run", "\\bG", "GGGAATTC", 1, true, -1},
      {"\\B inside a run", "\\BG", "GGGAATTC", 1, true, 1},
      {"\\> at the restart", "\\>.", "AG C", 2, true, 2},
      {"back-reference pattern restarts alike", "\\b(G)\\1", "GGGG GG", 2, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Regex best(c.pattern), posix(c.pattern, Regex::Answer::positions, Regex::Engine::posix);
    ASSERT_TRUE(best.ok());
    for (const Regex* r : {&best, &posix}) {
      auto hit = find(*r, c.text, c.from, c.notBol);
      EXPECT_EQ(hit ? static_cast<long>(hit->start) : -1L, c.start);
    }
  }
  // As grep -o -E finds them: one hit at the start of the run.
  Regex run("\\bG");
  EXPECT_EQ(walkAll(run, "GGGGGGGGGGGAATTC"), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
}

TEST(Regex, RefusesPatternsPastTheBoundsOfEitherCompiler) {
  const struct {
    const char* description;
    std::string pattern;
    bool ok;
  } cases[] = {
      {"groups 1000 deep", std::string(1000, '(') + "a" + std::string(1000, ')'), true},
      {"groups 1001 deep", std::string(1001, '(') + "a" + std::string(1001, ')'), false},
      {"groups 20000 deep", std::string(20000, '(') + "a" + std::string(20000, ')'), false},
      {"1001 stacked repetitions", "a" + std::string(1001, '*'), false},
      {"deep back-reference pattern", std::string(2000, '(') + "a" + std::string(2000, ')') + "\\1", false},
      {"nested counts of a million copies", "((a{1,100}){1,100}){1,100}b", false},
      {"a long optional run, written out for RE2", "[ab]{1,30000}", true},
      {"a long optional run for the C library", "(a)[ab]{1,30000}\\1", false},
      {"a long run for the C library", "(a)[ab]{2000}\\1", true},
      {"nested counts for the C library", "(a)(a{1,100}){1,100}\\1", true},
      {"back-reference repeated", "(a)\\1{1,1000}", true},
      {"optional back-reference run", "(a)(\\1?){1,5000}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Regex r(c.pattern);
    EXPECT_EQ(r.ok(), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

TEST(Regex, ReportsPatternsThatDoNotCompile) {
  for (const char* invalid : {"[[=ab=]]", "[[.space.]]", "[[=a=]-c]", "a{2,1}", "*a", "a|*b", "a{32768}"}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(Regex(invalid).ok());
  }
  Regex r("a(b");
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  std::size_t s, e;
  EXPECT_FALSE(r.find("ab", 0, 2, false, s, e));
}

TEST(Regex, MatchesAnywhereForSelection) {
  Regex rna("RNA", Regex::Answer::yesOrNo);
  EXPECT_TRUE(rna.matches("misc_RNA"));
  EXPECT_FALSE(rna.matches("CDS"));
  Regex empty("", Regex::Answer::yesOrNo);
  EXPECT_TRUE(empty.matches("gene"));
}

}  // namespace

namespace {

// Every match of a walk over the text, as the extractions walk it.
std::vector<std::pair<std::size_t, std::size_t>> walkAll(const Regex& r, const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> hits;
  std::size_t from = 0, s = 0, e = 0;
  bool notBol = false;
  while (from <= text.size() && r.find(text.c_str(), from, text.size(), notBol, s, e)) {
    hits.emplace_back(s, e);
    from = s == e ? e + 1 : e;
    notBol = true;
  }
  return hits;
}

TEST(Regex, Re2AgreesWithTheCLibraryOnTheKnownDifferences) {
  const struct {
    const char* description;
    const char* pattern;
    std::string text;
    bool re2;  // RE2 answers (else the C library does)
  } cases[] = {
      {"dot skips NUL, takes newline", "a.b", std::string("a\0b a\nb", 7), true},
      {"negated bracket takes NUL and newline", "a[^x]b", std::string("a\0b a\nb", 7), true},
      {"class with NUL beside", "[[:alpha:]]+", std::string("ab\0cd1", 6), true},
      {"ranges and classes together", "[a-c[:digit:]]+", "xab12cz", true},
      {"bracket closing bracket first", "[]a]+", "x]a]b", true},
      {"negated, closing bracket first", "[^]a]+", "]]xy]", true},
      {"dash last in a bracket", "[a-]+", "b-a-c", true},
      {"high bytes in a range", "[\xe0-\xef]", "x\xe9y", true},
      {"counted repetition at RE2's limit", "a{2,1000}", std::string(1200, 'a'), true},
      {"counted repetition beyond RE2's limit", "a{1001}", std::string(2100, 'a'), true},
      {"counted repetitions written out in parts", "a{2500}|b{1001,}|c{0,1500}", std::string(2600, 'a') +
           std::string(1200, 'b') + std::string(1600, 'c'), true},
      {"range of counts beyond RE2's limit", "[ab]{2,1500}b", std::string(1400, 'a') + "b" + std::string(1700, 'a') + "b",
       true},
      {"nested counts beyond RE2's limit", "(ab{1,10}){1,200}", "ab" + std::string(12, 'b') + "abbbab", true},
      {"nested counts RE2 takes in parts", "(a{1,100}){1,100}x", std::string(150, 'a') + "x", true},
      {"stacked counts beyond RE2's limit", "a{2}{700}", std::string(1450, 'a'), true},
      {"a repetition stacked on one written out", "a{1001}{2}|b{1500}?c", std::string(2003, 'a') + std::string(1500, 'b') + "c", true},
      {"open interval", "(ab){2,}", "abababx", true},
      {"interval without a low bound", "a{,2}", "aaa", true},
      {"back-reference", "(a+)b\\1", "aabaa", false},
      {"collating element", "[[.a.]]+", "baab", true},
      {"collating element as a range end", "[[.a.]-c]+[a-[.c.]]", "xabcbz", true},
      {"collating element of a bracket", "[[.].]]+", "a]]b", true},
      {"equivalence class", "[[=a=]]+", "baab", true},
      {"GNU word operator", "\\w+", "ab cd_1", true},
      {"GNU non-word operator", "\\W+", "ab- cd", true},
      {"GNU space operators", "\\s\\S", "a b\tc", true},
      {"word boundary", "\\bG|T\\b", "GGT TG G", true},
      {"not a word boundary", "\\BG", "GGG G", true},
      {"word start before a letter", "\\<[AG]+", "GA xAG-G", true},
      {"word start before a blank never holds", "\\< ", "a  b", true},
      {"word end after a letter", "[AG]+\\>", "GA xAG-G", true},
      {"word start before a group", "\\<(G)", "GG G", false},
      {"word end after an optional letter", "xG?\\>", "xG x", false},
      {"buffer anchors", "\\`G|C\\'", "GCGC", true},
      {"escaped ordinary letter", "\\n\\t", "ant", true},
      {"escaped specials", "\\.\\[\\{", "x.[{", true},
      {"longest alternative", "A|AC|ACG", "xACGx", true},
      {"anchors", "^a|b$", "ab", true},
      {"empty-matching pattern", "x*", "axxb", true},
      {"stacked repetition", "a**", "aaa", true},
      {"stacked counted repetitions", "a{2}{3}b", "aaaaaaab", true},
      {"empty group", "()", "ab", true},
      {"empty branches", "(|a)b|c||", "xabc", true},
      {"closing brackets alone", "]}", "a]}", true},
      {"caret after a consumed newline", "..^", "}\"\n", false},
      {"caret after a newline in the pattern", "\n^a", "x\na", false},
      {"dollar before a newline in the pattern", "a$\n", "a\nb", false},
      {"caret first in a group", "(^a|b)c", "acbc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Regex best(c.pattern), posix(c.pattern, Regex::Answer::positions, Regex::Engine::posix);
    ASSERT_TRUE(best.ok());
    EXPECT_EQ(best.usesRe2(), c.re2);
    EXPECT_EQ(walkAll(best, c.text), walkAll(posix, c.text));
    EXPECT_EQ(best.matches(c.text.c_str()), posix.matches(c.text.c_str()));
  }
}

TEST(Regex, NotBolKeepsCaretFromMatchingOverRe2) {
  Regex r("^A");
  ASSERT_TRUE(r.usesRe2());
  std::size_t s, e;
  EXPECT_TRUE(r.find("AA", 0, 2, false, s, e));
  EXPECT_FALSE(r.find("AA", 0, 2, true, s, e));
  EXPECT_FALSE(r.find("AA", 1, 2, true, s, e));
}

TEST(Regex, CodesGiveTheMatchesOfTheTextTheySpell) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const std::string text = "ACGTNNGAATTCGAAATTTCacgt";
  std::vector<std::uint8_t> codes;
  std::string spelled;
  for (char c : text) {
    codes.push_back(dna2.lookup[static_cast<unsigned char>(c)]);
    spelled.push_back(dna2.spelling[codes.back()]);
  }
  for (const char* pattern : {"GA[AT]+TC", "[[:lower:]]", "N+G", "^AC", "T$", "[^ACGT]+"}) {
    SCOPED_TRACE(pattern);
    Regex r(pattern);
    ASSERT_TRUE(r.usesRe2());
    std::size_t s1 = 0, e1 = 0, s2 = 0, e2 = 0;
    for (std::size_t from = 0; from <= text.size(); ++from) {
      bool a = r.findCodes(dna2, codes.data(), from, codes.size(), from > 0, s1, e1);
      bool b = r.find(spelled.c_str(), from, spelled.size(), from > 0, s2, e2);
      ASSERT_EQ(a, b);
      if (a) {
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(e1, e2);
      }
    }
  }
}

}  // namespace

// Every thread but the compiling one searches with automata of its own: the
// same matches, over the text and over codes, restarts included.
TEST(Regex, SearchesOnSeveralThreadsAtOnceAgree) {
  const Alphabet dna = alphabetNamed("dna2");
  std::string text;
  for (int k = 0; k < 300; ++k) text += k % 5 == 0 ? "GAATATTC" : k % 3 == 0 ? "AC-GT" : "TTAGA";
  std::vector<std::uint8_t> codes;
  for (char c : text) codes.push_back(static_cast<std::uint8_t>(dna.symbols.find(c)));
  for (const char* pattern : {"GA[AT]+TC", "^TTA|GA[AT]{2}", "\\bGT"}) {
    SCOPED_TRACE(pattern);
    const Regex regex(pattern);
    ASSERT_TRUE(regex.usesRe2());
    // Every match of a walk, as [start, end) pairs.
    auto walk = [&](bool overCodes) {
      std::vector<std::pair<std::size_t, std::size_t>> hits;
      std::size_t from = 0, start = 0, end = 0;
      bool notBol = false;
      while (from <= text.size()) {
        const bool found = overCodes ? regex.findCodes(dna, codes.data(), from, codes.size(), notBol, start, end)
                                     : regex.find(text.c_str(), from, text.size(), notBol, start, end);
        if (!found) break;
        hits.emplace_back(start, end);
        from = start == end ? end + 1 : end;
        notBol = true;
      }
      return hits;
    };
    const bool overCodes = regex.searchesCodes();
    const auto want = walk(false);
    ASSERT_FALSE(want.empty());
    if (overCodes) {
      EXPECT_EQ(walk(true), want);
    }
    std::vector<std::thread> threads;
    std::vector<int> agreed(4, 0);
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round)
          agreed[static_cast<std::size_t>(t)] += walk(false) == want && (!overCodes || walk(true) == want) ? 1 : 0;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(agreed, std::vector<int>(4, 20));
  }
}

TEST(Regex, SpanBoundNamesWhatOpenRepetitionsTakeAndTheRest) {
  const struct {
    const char* description;
    const char* pattern;
    const char* runs;  // the bytes of open repetitions ("^..." all bytes but those); null: no bound
    std::size_t others;
  } cases[] = {
      {"plus between literals", "GA[AT]+TC", "AT", 4},
      {"bounded: no runs, the longest match", "GA[AT]{1,3}TC", "", 7},
      {"star", "GA*", "A", 1},
      {"optional run", "G(A+)?C", "A", 2},
      {"open count", "CA{2,}G", "A", 2},
      {"open count of nothing first", "CA{0,}G", "A", 2},
      {"counted copies of a run", "(GA+){3}", "A", 3},
      {"alternation: the longer branch, the runs of both", "GA+|CCT*G", "AT", 3},
      {"a run of a group takes every set in it", "(GA|C[AT])+", "ACGT", 0},
      {"nested runs", "(A+T)+C", "AT", 1},
      {"runs and a count inside a run", "G(A{2}T?)*C", "AT", 2},
      {"negated class", "G[^C]+C", "^C", 2},
      {"escape", "\\.A+", "A", 1},
      {"class shorthand", "G\\s+C", " \t\n\v\f\r", 2},
      {"anchors and word boundaries take nothing", "^\\bGA+\\B$", "A", 1},
      {"upper-case letters only", "[A-Z]+", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0},
      {"letters keep their case", "GA[at]+TC", "at", 4},
      {"both cases named", "G[AaTt]*C", "AaTt", 2},
      {"any character", ".+", nullptr, 0},
      {"any character between literals", "GA.*TC", nullptr, 0},
      {"every letter, both cases", "[[:alpha:]]+", nullptr, 0},
      {"word characters", "\\w*", nullptr, 0},
      {"every byte but one letter", "[^C]*", "^C", 0},
      {"back-reference (the C library)", "(A+)\\1", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Regex r(c.pattern);
    ASSERT_TRUE(r.ok()) << r.error();
    if (c.runs == nullptr) {
      EXPECT_FALSE(r.spanBound());
      continue;
    }
    std::bitset<256> runs;
    const bool negated = c.runs[0] == '^';
    for (const char* p = c.runs + (negated ? 1 : 0); *p != '\0'; ++p) runs.set(static_cast<unsigned char>(*p));
    if (negated) runs.flip();
    ASSERT_TRUE(r.spanBound());
    EXPECT_EQ(r.spanBound()->runs, runs);
    EXPECT_EQ(r.spanBound()->others, c.others);
  }
}

TEST(Regex, SpanBoundOverCodesFollowsTheSpelling) {
  const Alphabet dna = alphabetNamed("dna2");
  const Regex r("GA[AT]+TC");
  ASSERT_TRUE(r.spanBound());
  const SpanBound codes = spanOverCodes(*r.spanBound(), dna);
  EXPECT_EQ(codes.others, 4u);
  for (unsigned k = 0; k < 256; ++k) {
    const char spelled = dna.spelling[k];
    EXPECT_EQ(codes.runs.test(k), spelled == 'A' || spelled == 'T') << k;
  }
}

TEST(Regex, LongestMatchBoundsCountedRepetitionsOnly) {
  const struct {
    const char* description;
    const char* pattern;
    long longest;  // -1: none
  } cases[] = {
      {"literal", "GAATTC", 6},
      {"class", "GA[AT]TC", 5},
      {"optional", "GA?TC", 4},
      {"counted", "GA[AT]{2}TC", 6},
      {"counted range", "GA[AT]{1,3}TC", 7},
      {"alternation takes its longest branch", "A|ACG|GT", 3},
      {"nested counts multiply", "(A(CG){2}){3}", 15},
      {"assertions take nothing", "^\\bAC\\B$", 2},
      {"an empty group", "()", 0},
      {"repeated assertion", "(\\b)*A", 1},
      {"plus", "GA[AT]+TC", -1},
      {"star", "GA*", -1},
      {"open count", "A{2,}", -1},
      {"any run", ".+", -1},
      {"back-reference (the C library)", "(A)\\1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Regex r(c.pattern);
    ASSERT_TRUE(r.ok()) << r.error();
    if (c.longest < 0) {
      EXPECT_FALSE(r.longestMatch());
    } else {
      ASSERT_TRUE(r.longestMatch());
      EXPECT_EQ(*r.longestMatch(), static_cast<std::size_t>(c.longest));
    }
  }
}
