/*
 * Checks that work split over threads gives exactly what one thread gives. Each search runs first
 * as the plain walk, then again split into windows of a few positions, and the hits must agree in
 * value and order. Crafted and random records go through searchPieces() and so through
 * extractMatches(), while two tests build a SearchText with textOf() and call the split walk
 * directly. The last test compares a reverse complement done in parts with the plain one. Along
 * the way the thread budget is checked, since threads taken for a walk must be back in it when the
 * walk returns.
 */
#include "driver/split_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/regex.h"
#include "core/test_support.h"
#include "ops/iupac.h"

namespace {

// One -s search as the run sets it up.
struct SearchSetup {
  // Always compiled as a regex, after rewriteIupac() when iupac is set. With mismatches >= 0 the
  // same string is also handed over as the letters to compare, so such cases give plain letters
  // here.
  std::string pattern;
  bool iupac = false;
  int mismatches = -1;  // -1: no --mismatches
  bool bothStrands = false;
  std::uint32_t before = 0, after = 0;
  bool cutFlanks = false;
};

// The pieces of the search, as "name=symbols"; with `split`, through the
// split walk, which must have taken the record.
std::vector<std::string> searchPieces(const Alphabet& alphabet, const std::string& text, const SearchSetup& s,
                                      const SplitSettings* split) {
  // The search keeps only a pointer to this regex, so it has to live until extractMatches() is
  // done.
  const Regex regex(s.iupac ? rewriteIupac(s.pattern) : s.pattern);
  EXPECT_TRUE(regex.ok()) << s.pattern;
  PatternSearch search;
  search.regex = &regex;
  if (s.mismatches >= 0) {
    search.letters = s.pattern;
    search.mismatches = static_cast<std::uint32_t>(s.mismatches);
    search.letterRule = s.iupac ? LetterRule::iupac : LetterRule::exact;
  }
  search.bothStrands = s.bothStrands;
  search.rules.before = s.before;
  search.rules.after = s.after;
  search.rules.cutFlanks = s.cutFlanks;
  int splitWalks = 0;
  auto budget = std::make_shared<ThreadBudget>();
  if (split != nullptr) {
    // The walk asks for threads - 1 helpers, the calling thread being one of the threads, so this
    // budget grants all of them at once.
    budget->spare = split->threads;
    LongWalk walk = splitWalker(*split, budget);
    // Counts the walks that were really split. A walk that returns false leaves the text to the
    // one-thread walk, and comparing pieces alone would then pass without testing anything.
    search.walkLong = [&splitWalks, walk](const SearchText& searched, const SearchRules& rules,
                                          const std::function<void(PieceRange)>& take) {
      const bool took = walk(searched, rules, take);
      splitWalks += took ? 1 : 0;
      return took;
    };
  }
  SequenceSet input, result;
  input.sequences.push_back(makeRecord(alphabet, "x", text));
  extractMatches(result, input, search);
  if (split != nullptr) {
    // The count is settled here: helpers give their thread back before they end, and the split
    // walk joins them before it returns.
    EXPECT_EQ(budget->spare.load(), split->threads) << "threads given back";
    // The same limit as in splitWalker(), which turns down a text of at most one window. An empty
    // or very short record is thus compared but need not have been split.
    if (text.size() > split->window) {
      EXPECT_GT(splitWalks, 0) << "the split walk took the record";
    }
  }
  return pieces(result);
}

// Walks the record once on one thread, then splits it at each window size with one helper and with
// three. Window 1 gives each start position a window of its own, so a hit of two letters or more
// always runs into the next window; the larger sizes make borders fall at varying places inside
// the hits.
void expectSameAsOneWalk(const Alphabet& alphabet, const std::string& text, const SearchSetup& s) {
  const std::vector<std::string> want = searchPieces(alphabet, text, s, nullptr);
  for (std::size_t window : {1, 2, 3, 4, 5, 7, 11}) {
    for (int threads : {2, 4}) {
      SCOPED_TRACE("window " + std::to_string(window) + ", threads " + std::to_string(threads));
      // With minLength 0 the walker takes the window as given. Otherwise it would widen it to at
      // least 64 times the longest match, 384 positions for GAATTC, and these records would fit in
      // a single window.
      SplitSettings settings{.minLength = 0, .window = window, .threads = threads};
      EXPECT_EQ(searchPieces(alphabet, text, s, &settings), want);
    }
  }
}

// Take AAAA in nine As at window 3. Window 0 finds [0, 4), so the merge goes on at 4, inside
// window 1, whose own walk from 3 found [3, 7). Walking again from 4 gives [4, 8), which window 1
// does not have, so its hits are dropped and the merge goes on at 8. The long runs test the other
// way out: for GA[AT]+TC at window 1, window 0 may read on only over [1, 5), finds nothing but As
// there, and leaves its walk to the merge.
TEST(SplitSearch, CraftedRecordsGiveTheHitsOfTheOneWalk) {
  const Alphabet dna = alphabetNamed("dna2");
  const struct {
    const char* description;
    const char* text;
    SearchSetup setup;
  } cases[] = {
      {"a hit across every border", "CCCCGAATTCCCCCGAATTCC", {.pattern = "GAATTC"}},
      {"overlapping candidates", "AAAAAAAAA", {.pattern = "AAAA"}},
      {"overlapping candidates, longer run", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAC", {.pattern = "AAAA"}},
      {"period two", "ACACACACACACACACACA", {.pattern = "ACA"}},
      {"reverse strand across borders", "GGGGAATTCCCGAATTTTTTC", {.pattern = "GAATTT", .bothStrands = true}},
      {"reverse strand, overlapping", "TTTTTTTTTTAAAA", {.pattern = "AAA", .bothStrands = true}},
      {"mismatches overlap", "AAAAGAAAAGAAAAGAAAA", {.pattern = "AAAAA", .mismatches = 1}},
      {"mismatches, both strands", "ACGTTGCAACGTACGTTTGCA",
       {.pattern = "ACGT", .mismatches = 2, .bothStrands = true}},
      {"iupac", "GAATTCGATATCGACGTC", {.pattern = "GANNTC", .iupac = true}},
      {"iupac with mismatches", "GAATTCGATATCGACGTC", {.pattern = "GRNYTC", .iupac = true, .mismatches = 1}},
      {"alternation of lengths", "ACACGACGGACACGG", {.pattern = "(AC|ACG|G){1,3}"}},
      {"word boundary at the borders", "AA-AAA-A-AAAA-AA", {.pattern = "\\bA{1,3}"}},
      {"word end", "AA-AAA-A-AAAA-AA", {.pattern = "A{1,2}\\b"}},
      {"not a word boundary", "AA-AAA-A-AAAA-AA", {.pattern = "\\BA"}},
      {"start of text only once", "ACGACGACG", {.pattern = "^ACG"}},
      {"start at the left flank", "GACGACGACG", {.pattern = "^ACG", .before = 1}},
      {"end of text", "ACGACGACG", {.pattern = "ACG$"}},
      {"empty matches", "CAACAAAC", {.pattern = "A?"}},
      {"empty or longer matches", "CAACAAACGA", {.pattern = "(AA|C)?"}},
      {"flanks stop the walk", "ACGTACGTACGTAC", {.pattern = "ACG", .before = 2, .after = 3}},
      {"flanks cut", "ACGTACGTACGTAC", {.pattern = "ACG", .before = 2, .after = 3, .cutFlanks = true}},
      {"windows smaller than a match", "GGGGGGGGGGAAAAAAAAAAAAGGGGGGGGG", {.pattern = "GA{10}"}},
      {"no hit", "CCCCCCCCCCCC", {.pattern = "GAATTC"}},
      {"gaps in the text", "AC-GT-AC--GT", {.pattern = "[ACGT-]{3}"}},
      {"open run across the borders", "CCGAAATTTTATCCGATCGAATTC", {.pattern = "GA[AT]+TC"}},
      {"open run on both strands", "GAAATTTCCGGATTTTCGGAATC", {.pattern = "GA[AT]+TC", .bothStrands = true}},
      {"runs longer than the windows", "GAAAAAAAAAAAAAAAAAAAAAAAATTCGAAAATC", {.pattern = "GA[AT]+TC"}},
      {"a run to the end", "CCAAAAAAAAAAAAAAAAAAAAA", {.pattern = "CA+"}},
      {"empty matches of a star", "CAACAAAGAC", {.pattern = "A*"}},
      {"star between letters", "GCGACGAAAACGTCAAAG", {.pattern = "GA*C"}},
      {"runs of a group", "ACACACGACACACACTTAC", {.pattern = "(AC)+"}},
      {"nested runs", "AATAAATTCAAAATATC", {.pattern = "(A+T)+C"}},
      {"open count", "CAAAGCAGCAAAAAAAG", {.pattern = "CA{2,}G"}},
      {"run then the end of the text", "GAAACAAAA", {.pattern = "A+$"}},
      {"start, then a run", "AAAAAAAGAAAA", {.pattern = "^A*G?"}},
      {"word boundary after a run", "AAAA-AAAAAA-AA-AAAAAAAA", {.pattern = "A+\\b"}},
      {"run with flanks", "CCGAATTTCCGATTCGG", {.pattern = "GA[AT]+TC", .before = 2, .after = 2}},
      {"run with flanks cut", "GAATTTCCGATTC", {.pattern = "GA[AT]+TC", .before = 3, .after = 3, .cutFlanks = true}},
      {"no bytes outside the runs", "AAAAAAAAAAAAAAAAAAAA", {.pattern = "A+"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    expectSameAsOneWalk(dna, c.text, c.setup);
  }
}

// The search of a text in memory: whole, or given in stretches.
enum class InMemory { whole, stretches };
// Builds the SearchText by hand, without extractMatches(). The closures hold text and regex by
// reference, so both must outlive the result.
SearchText textOf(const std::string& text, const Regex& regex, InMemory memory) {
  SearchText t;
  t.length = static_cast<std::uint32_t>(text.size());
  t.longest = regex.longestMatch().value_or(0);
  // A bounded pattern is described by longest, an unbounded one by span. Once span is set the
  // split walk works out its own reach, and the 0 left in longest is not used.
  if (!regex.longestMatch()) t.span = regex.spanBound();
  // Left null for stretches, which makes each walk copy the part it needs through write() and
  // search that copy, with positions shifted by where the copy begins.
  if (memory == InMemory::whole) t.whole = reinterpret_cast<const std::uint8_t*>(text.data());
  t.write = [&text](std::size_t from, std::size_t to, std::uint8_t* out) {
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to), out);
  };
  // The finder reads through codes at each call, so that buffer must stay in place as long as the
  // finder is in use.
  t.finderOn = [&regex](const std::uint8_t* codes) -> Finder {
    return [&regex, codes](std::size_t from, std::size_t limit, bool notBol, std::size_t& start, std::size_t& end) {
      return regex.find(reinterpret_cast<const char*>(codes), from, limit, notBol, start, end);
    };
  };
  return t;
}

// The merge itself, without helpers: windows walked on the calling thread
// in order, so every restart inside a window is the same from run to run.
TEST(SplitSearch, MergeOnTheCallingThreadAlone) {
  const std::string text = "AAAAAAAAAAAAAAAAAAACAAAAAAAAAAAAA";
  for (const char* pattern : {"AAAA", "A{1,3}", "A?", "(AAA|AA)C?", "A+", "A*C", "(AA|A)+C?", "C?A{2,}"}) {
    const Regex regex(pattern);
    const Finder find = [&](std::size_t from, std::size_t limit, bool notBol, std::size_t& start,
                            std::size_t& end) { return regex.find(text.c_str(), from, limit, notBol, start, end); };
    SearchRules rules;
    std::vector<std::pair<std::int64_t, std::int64_t>> want, got;
    walkHits(static_cast<std::uint32_t>(text.size()), rules, find,
             [&](PieceRange r) { want.emplace_back(r.from, r.to); });
    // With neither bound, textOf() would give longest 0 and no span, and a walk over stretches
    // would read nothing past its window's stop, cutting off matches that cross it.
    ASSERT_TRUE(regex.longestMatch() || regex.spanBound());
    for (InMemory memory : {InMemory::whole, InMemory::stretches}) {
      for (std::size_t window = 1; window < 9; ++window) {
        SCOPED_TRACE(std::string(pattern) + ", window " + std::to_string(window));
        got.clear();
        // No helpers and no budget: the ring has two slots, and the calling thread claims each
        // window just when the merge asks for it.
        splitWalkHits(textOf(text, regex, memory), rules, window, 0, nullptr, 0,
                      [&](PieceRange r) { got.emplace_back(r.from, r.to); });
        EXPECT_EQ(got, want);
      }
    }
  }
}

// The record has 18 letters and the window 2, so its length alone never prevents a split. The
// walker itself turns down the circular search and the one below minLength. It would accept the
// other patterns marked false, so for those the search must not offer it the text at all. The
// piece counts show that the hits are right on either path.
TEST(SplitSearch, WhatStaysOnOneWalk) {
  const Alphabet dna = alphabetNamed("dna2");
  const struct {
    const char* description;
    const char* pattern;
    std::size_t minLength;
    bool circular;
    bool splits;
    std::size_t pieces;
  } cases[] = {
      {"open repetition of two letters: split", "GA[AT]+TC", 0, false, true, 3},
      {"star: split", "GA*", 0, false, true, 3},
      {"any run", ".+", 0, false, false, 1},
      {"any run between letters", "GA.*TC", 0, false, false, 1},
      {"runs of every letter", "G[[:alpha:]]*", 0, false, false, 1},
      {"the C library's matcher", "(GA)[AT]+\\1?TC", 0, false, false, 3},
      {"shorter than the threshold", "GAATTC", 1000, false, false, 3},
      {"circular", "GAATTC", 0, true, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const Regex regex(c.pattern);
    PatternSearch search;
    search.regex = &regex;
    search.rules.circular = c.circular;
    auto budget = std::make_shared<ThreadBudget>();
    budget->spare = 4;
    LongWalk walk = splitWalker(SplitSettings{.minLength = c.minLength, .window = 2, .threads = 4}, budget);
    bool took = false;
    search.walkLong = [&](const SearchText& text, const SearchRules& rules,
                          const std::function<void(PieceRange)>& take) {
      took = walk(text, rules, take) || took;
      return took;
    };
    SequenceSet input, result;
    input.sequences.push_back(makeRecord(dna, "x", "GAATTCGAATTCGAATTC"));
    extractMatches(result, input, search);
    EXPECT_EQ(took, c.splits);
    EXPECT_EQ(result.sequences.size(), c.pieces);
  }
}

// With no thread to spare the windows are walked on the calling thread;
// threads given back to the budget on the way join, leave when it is
// overdrawn, and go back to it at the end.
TEST(SplitSearch, HelpersJoinAndLeaveWithTheBudget) {
  std::string text;
  // Each of the 400 parts holds one match, the whole of GAATTC or the CG in ACGT, so the walk gets
  // past the 10th, 200th and 300th hit at which the budget changes.
  for (int k = 0; k < 400; ++k) text += k % 7 == 0 ? "GAATTC" : "ACGT";
  const Regex regex("GA[AT]{2}TC|CG");
  const Finder find = [&](std::size_t from, std::size_t limit, bool notBol, std::size_t& start, std::size_t& end) {
    return regex.find(text.c_str(), from, limit, notBol, start, end);
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> want;
  walkHits(static_cast<std::uint32_t>(text.size()), SearchRules{}, find,
           [&](PieceRange r) { want.emplace_back(r.from, r.to); });
  auto budget = std::make_shared<ThreadBudget>();
  budget->spare = 0;
  LongWalk walk = splitWalker(SplitSettings{.minLength = 0, .window = 3, .threads = 4}, budget);
  std::vector<std::pair<std::int64_t, std::int64_t>> got;
  // take() runs on the calling thread between merged windows, and the merge looks for spare
  // threads after each window, so the three given at hit 10 can join soon after. Spare threads and
  // helpers at work always add up to the same sum until the test changes it: 0, then 3, then -1,
  // then 3. While the sum is -1, helpers that look at the budget between windows see it below zero
  // and leave.
  EXPECT_TRUE(walk(textOf(text, regex, InMemory::stretches), SearchRules{}, [&](PieceRange r) {
    got.emplace_back(r.from, r.to);
    if (got.size() == 10) giveThreads(*budget, 3);                     // threads free up
    if (got.size() == 200) budget->spare.fetch_sub(4);                 // a worker starts: overdrawn
    if (got.size() == 300) budget->spare.fetch_add(4);
  }));
  EXPECT_EQ(got, want);
  // 0 + 3 - 4 + 4: all helpers have ended by now, however many joined.
  EXPECT_EQ(budget->spare.load(), 3);
}

TEST(ThreadBudget, TakesWhatIsSpareAndNoMore) {
  ThreadBudget budget;
  budget.spare = 3;
  EXPECT_EQ(takeThreads(budget, 2), 2);
  EXPECT_EQ(takeThreads(budget, 5), 1);
  EXPECT_EQ(takeThreads(budget, 1), 0);
  {
    ThreadHold hold(budget);  // a cutter at work may take the count below zero
    EXPECT_EQ(budget.spare.load(), -1);
    // The count is taken as 0 when negative. Without that, min(1, -1) would hand out -1 threads
    // and raise the count.
    EXPECT_EQ(takeThreads(budget, 1), 0);
  }
  giveThreads(budget, 3);
  EXPECT_EQ(budget.spare.load(), 3);
}

TEST(SplitSearch, RandomRecordsAtTinyWindows) {
  const Alphabet dna = alphabetNamed("dna2");
  const char* patterns[] = {"AA",     "AAAA",   "ACA",     "A?C",        "(A|CA){1,2}", "\\bA",  "A\\b",
                            "^A",     "C$",     "[AC]{2,4}", "A{0,2}",   "(AC|A)(G|)", "\\BC", "GA[AT]{0,3}C"};
  const char* letters[] = {"ACGT", "AACA", "RYN", "ACGTAC"};
  const char* alphabets[] = {"AC", "ACGT", "ACGT-N"};
  // The seed fixes the whole case, so a failing one can be run again from its trace. Numbers are
  // reduced with % because the standard fixes what mt19937 yields but not what its distributions
  // make of it. Adding or moving a draw changes the cases that follow from a seed.
  for (unsigned seed = 0; seed < 400; ++seed) {
    std::mt19937 random(seed);
    auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    const std::string symbols = alphabets[below(3)];
    // 0 to 69 letters, so empty records occur too.
    std::string text(below(70), 'A');
    for (char& c : text) c = symbols[below(static_cast<unsigned>(symbols.size()))];
    SearchSetup s;
    if (below(2) == 0) {
      s.pattern = patterns[below(std::size(patterns))];
    } else {
      s.pattern = letters[below(std::size(letters))];
      // RYN is always read as IUPAC codes; the other letter patterns are in one case of three.
      s.iupac = s.pattern == "RYN" || below(3) == 0;
      s.mismatches = static_cast<int>(below(3));
    }
    s.bothStrands = below(2) == 0;
    s.before = below(4);
    s.after = below(4);
    s.cutFlanks = below(2) == 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + s.pattern + " in " + text);
    const std::vector<std::string> want = searchPieces(dna, text, s, nullptr);
    // Members in braces are initialized in order, so the window is drawn before the thread count
    // for every compiler.
    SplitSettings settings{.minLength = 0, .window = 1 + below(7), .threads = 2 + static_cast<int>(below(3))};
    ASSERT_EQ(searchPieces(dna, text, s, &settings), want);
  }
}

// Patterns of no bounded length in texts of long runs of A and T, where
// matches run across many windows and past the reach of a helper's walk.
TEST(SplitSearch, RandomRunsAtTinyWindows) {
  const Alphabet dna = alphabetNamed("dna2");
  const char* patterns[] = {"GA[AT]+TC", "A+",       "[AT]*",    "A*C",       "(A|T)+G?",  "C[AT]{2,}G",
                            "\\bA+",     "T+$",      "^A*",      "(AT)+",     "A+|C",      "[AT]+C[AT]+",
                            "G(A+T)*C",  "(GA*){2}", "A+\\b",    "[^C]+",     "C*A{3,}T*"};
  const char* alphabets[] = {"ACGT", "ACGT-N", "GC-"};
  for (unsigned seed = 0; seed < 600; ++seed) {
    std::mt19937 random(seed);
    auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    const std::string symbols = alphabets[below(3)];
    std::string text;
    for (unsigned pieces = below(12); pieces > 0; --pieces) {
      // About half the pieces are runs of up to 24 letters. A helper reads at most four windows
      // past its own, 4 positions at window 1 and 28 at window 7, so a single run can exceed the
      // small reaches, and runs that happen to adjoin can exceed the larger ones.
      if (below(2) == 0) {
        const char* run = below(3) == 0 ? "A" : below(2) == 0 ? "T" : "AT";
        // A run of "AT" is a random mix of the two letters, not a strict alternation.
        for (unsigned n = below(25); n > 0; --n) text += run[below(static_cast<unsigned>(std::strlen(run)))];
      } else {
        for (unsigned n = 1 + below(4); n > 0; --n) text += symbols[below(static_cast<unsigned>(symbols.size()))];
      }
    }
    SearchSetup s;
    s.pattern = patterns[below(std::size(patterns))];
    s.bothStrands = below(2) == 0;
    s.before = below(3);
    s.after = below(3);
    s.cutFlanks = below(2) == 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + s.pattern + " in " + text);
    const std::vector<std::string> want = searchPieces(dna, text, s, nullptr);
    SplitSettings settings{.minLength = 0, .window = 1 + below(7), .threads = 2 + static_cast<int>(below(3))};
    ASSERT_EQ(searchPieces(dna, text, s, &settings), want);
  }
}

}  // namespace

namespace {

// Lengths around multiples of the window give a last part that is full, short or a single letter.
// A piece no longer than the window takes the plain path, as lengths 0 and 1 do throughout.
TEST(SplitReverseComplement, PartsOnThreadsTurnAPieceAsOneThreadDoes) {
  const Alphabet dna = alphabetNamed("dna2");
  std::mt19937 random(7);
  const std::string letters = "ACGTRYKMN-";
  for (std::size_t length : {0, 1, 2, 5, 6, 7, 13, 40, 101}) {
    std::string text(length, 'A');
    for (char& c : text) c = letters[random() % letters.size()];
    const Sequence record = makeRecord(dna, "r", text, std::string(length, 'q'));
    for (bool shared : {false, true}) {
      for (std::size_t window : {1, 2, 3, 8}) {
        SCOPED_TRACE("length " + std::to_string(length) + (shared ? ", cut from its record" : ", its own codes") +
                     ", parts of " + std::to_string(window));
        // Gives either a piece cut from the record, which shares its codes, or one with codes
        // copied into storage of its own.
        auto copy = [&] {
          if (shared) return cutPiece(record, 0, record.length);
          Sequence own = record;
          Codes codes;
          codes.assign(record.codes.begin(), record.codes.end());
          own.codes = std::move(codes);
          return own;
        };
        // Both are made before either is turned, so a turn that wrote into shared codes would
        // disturb the other piece and show up in the comparison.
        Sequence want = copy(), got = copy();
        // Makes sure that both kinds of storage are really tested; an empty piece shares nothing.
        ASSERT_EQ(got.codes.shared(), shared && length > 0);
        reverseComplement(want);
        auto budget = std::make_shared<ThreadBudget>();
        budget->spare = 3;
        const SplitSettings settings{.minLength = 0, .window = window, .threads = 3};
        reverseComplementOnThreads(got, settings, partsOnThreads(settings, budget));
        EXPECT_EQ(std::string(got.codes.begin(), got.codes.end()), std::string(want.codes.begin(), want.codes.end()));
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.assignment, want.assignment);
        // At most two of the three spare threads are taken, the calling thread being the third
        // worker, and they are given back after the join.
        EXPECT_EQ(budget->spare.load(), 3);
      }
    }
  }
}

}  // namespace
