#include "ops/gap_removal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

Sequence make(const Alphabet& alphabet, std::string_view text,
              std::vector<std::vector<Segment>> features = {}) {
  Sequence s = makeRecord(alphabet, "s", text);
  if (!features.empty()) {
    s.features.emplace();
    for (auto& segments : features) {
      Feature f;
      f.segments = std::move(segments);
      f.qualifiers = "/n=" + std::to_string(s.features->items.size());
      s.features->items.push_back(std::move(f));
    }
  }
  return s;
}

std::vector<std::vector<Segment>> featuresOf(const Sequence& s) {
  std::vector<std::vector<Segment>> out;
  if (s.features)
    for (const Feature& f : s.features->items) out.push_back(f.segments);
  return out;
}

// Removal run by run from the left, adjusting every feature after each run.
void removeStepByStep(std::string& text, std::vector<std::vector<Segment>>& features, char gap) {
  for (std::size_t p = 0; p < text.size();) {
    if (text[p] != gap) {
      ++p;
      continue;
    }
    std::size_t q = p;
    while (q + 1 < text.size() && text[q + 1] == gap) ++q;
    const std::uint32_t r = static_cast<std::uint32_t>(q - p + 1);
    text.erase(p, r);
    for (auto feature = features.begin(); feature != features.end();) {
      std::vector<Segment> kept;
      for (Segment s : *feature) {
        if (s.start >= p && s.end <= q) continue;
        if (s.start > q) s.start -= r;
        else if (s.start > p) s.start = static_cast<std::uint32_t>(p);
        if (s.end > q) s.end -= r;
        else if (s.end >= p) s.end = static_cast<std::uint32_t>(p - 1);
        kept.push_back(s);
      }
      if (kept.empty()) {
        feature = features.erase(feature);
      } else {
        *feature = kept;
        ++feature;
      }
    }
  }
}

TEST(RemoveGaps, Examples) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const char* what;
    std::string text;
    std::vector<std::vector<Segment>> features;
    std::string after;
    std::vector<std::vector<Segment>> moved;
  } cases[] = {
      {"segments keep their symbols", "A-C--GT", {{{0, 2}, {5, 6}}}, "ACGT", {{{0, 1}, {2, 3}}}},
      {"no gaps", "ACGT", {{{1, 2}}}, "ACGT", {{{1, 2}}}},
      {"only gaps", "----", {{{0, 1}}, {{2, 3}, {1, 1}}}, "", {}},
      {"gaps at the start, in the middle and at the end", "--AC-GT--", {{{2, 3}, {5, 6}}, {{0, 8}}},
       "ACGT", {{{0, 1}, {2, 3}}, {{0, 3}}}},
      {"segment inside a run dropped, the others kept", "AC---GT", {{{0, 1}, {2, 4}, {5, 6}}},
       "ACGT", {{{0, 1}, {2, 3}}}},
      {"feature wholly in runs deleted, later ones adjusted", "A--CG--T",
       {{{1, 2}, {5, 6}}, {{3, 4}}, {{7, 7}}}, "ACGT", {{{1, 2}}, {{3, 3}}}},
      {"end inside a run ends before it", "ACG--T", {{{0, 3}}}, "ACGT", {{{0, 2}}}},
      {"start inside a run starts after it", "AC---GT", {{{3, 6}}}, "ACGT", {{{2, 3}}}},
      {"start inside the first run", "---GT", {{{1, 4}}}, "GT", {{{0, 1}}}},
      {"reaching past the end moves down too", "A-CG", {{{2, 9}}}, "ACG", {{{1, 8}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence s = make(dna2, c.text, c.features);
    s.assignment = c.text;
    removeGaps(s, 0);
    EXPECT_EQ(symbolsOf(s), c.after);
    EXPECT_EQ(s.length, c.after.size());
    EXPECT_EQ(s.assignment, c.after);  // the assignment shrinks with the codes
    EXPECT_EQ(featuresOf(s), c.moved);
  }
}

TEST(RemoveGaps, DeletedFeaturesLeaveTheOthersInOrder) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = make(dna2, "A--C", {{{1, 2}}, {{0, 0}}, {{1, 1}}, {{3, 3}}});
  removeGaps(s, 0);
  ASSERT_TRUE(s.features);
  ASSERT_EQ(s.features->items.size(), 2u);
  EXPECT_EQ(s.features->items[0].qualifiers, "/n=1");
  EXPECT_EQ(s.features->items[1].qualifiers, "/n=3");
  EXPECT_EQ(s.features->items[1].segments, (std::vector<Segment>{{1, 1}}));

  Sequence all = make(dna2, "--", {{{0, 1}}});
  removeGaps(all, 0);
  ASSERT_TRUE(all.features);  // the list stays, empty
  EXPECT_TRUE(all.features->items.empty());
}

TEST(RemoveGaps, GapCodeIsCodeZeroOfTheAlphabet) {
  const Alphabet dna1 = alphabetNamed("dna1");
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = make(dna1, "GATGCG");
  removeGaps(s, 0);
  EXPECT_EQ(symbolsOf(s), "ATC");
  Sequence t = make(ascii, "A-C\x01G");
  removeGaps(t, 0);
  EXPECT_EQ(symbolsOf(t), "A-CG");
  SequenceSet set;
  set.sequences.push_back(make(dna1, "GGA"));
  set.sequences.push_back(make(dna1, "TGG"));
  removeGaps(set, 0);
  EXPECT_EQ(symbolsOf(set.sequences[0]), "A");
  EXPECT_EQ(symbolsOf(set.sequences[1]), "T");
}

TEST(RemoveGaps, SameAsRemovingOneRunAtATime) {
  const Alphabet dna2 = alphabetNamed("dna2");
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    const std::uint32_t length = 1 + random() % 30;
    std::string text;
    for (std::uint32_t i = 0; i < length; ++i)
      text.push_back(random() % 2 ? '-' : "ACGT"[random() % 4]);
    std::vector<std::vector<Segment>> features;
    for (int f = 0, n = 1 + static_cast<int>(random() % 4); f < n; ++f) {
      std::vector<Segment> segments;
      for (int i = 0, m = 1 + static_cast<int>(random() % 3); i < m; ++i) {
        std::uint32_t a = random() % (length + 3), b = random() % (length + 3);
        segments.push_back({a, b});  // reversed and out-of-range pairs included
      }
      features.push_back(segments);
    }
    SCOPED_TRACE(text);
    Sequence s = make(dna2, text, features);
    removeGaps(s, 0);
    std::string want = text;
    removeStepByStep(want, features, '-');
    EXPECT_EQ(symbolsOf(s), want);
    EXPECT_EQ(featuresOf(s), features);
  }
}

}  // namespace
