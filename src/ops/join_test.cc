#include "ops/join.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

// A piece whose symbols spell out positions: letters of the ascii alphabet.
Sequence piece(const Alphabet& alphabet, std::string_view text, std::vector<Segment> segments,
               bool withAssignment = true) {
  Sequence s = makeRecord(alphabet, "s_CDS_6-40", text);
  if (withAssignment) s.assignment = std::string(text);
  Feature f;
  f.segments = std::move(segments);
  s.features.emplace().items.push_back(std::move(f));
  return s;
}

std::vector<Segment> segmentsOf(const Sequence& s) { return s.features->items[0].segments; }

// The join taken one segment at a time, moving the tail of the piece each time.
void joinStepByStep(std::string& text, std::vector<Segment>& segments) {
  for (std::size_t i = 1; i < segments.size(); ++i) {
    long p = segments[i - 1].end, s = segments[i].start, g = s - p - 1;
    std::string tail = text.substr(static_cast<std::size_t>(s));
    text = text.substr(0, static_cast<std::size_t>(p + 1)) + tail;
    for (std::size_t j = i; j < segments.size(); ++j) {
      segments[j].start = static_cast<std::uint32_t>(segments[j].start - g);
      segments[j].end = static_cast<std::uint32_t>(segments[j].end - g);
    }
  }
}

TEST(JoinSegments, Examples) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* what;
    std::string text;
    std::vector<Segment> segments;
    std::string joined;
    std::vector<Segment> after;
  } cases[] = {
      {"two segments", "AAACCCGGT", {{0, 2}, {6, 8}}, "AAAGGT", {{0, 2}, {3, 5}}},
      {"overlap repeats the shared position", "abcdefgh", {{0, 4}, {4, 7}}, "abcdeefgh",
       {{0, 4}, {5, 8}}},
      {"three segments", "0123456789", {{0, 1}, {4, 5}, {8, 9}}, "014589",
       {{0, 1}, {2, 3}, {4, 5}}},
      {"flanks survive", "bbXXiiYYYiiZe", {{2, 3}, {6, 8}, {11, 11}}, "bbXXYYYZe",
       {{2, 3}, {4, 6}, {7, 7}}},
      {"adjacent segments", "abcdef", {{0, 2}, {3, 5}}, "abcdef", {{0, 2}, {3, 5}}},
      {"single segment", "abcdef", {{1, 3}}, "abcdef", {{1, 3}}},
      {"segments listed out of order join in the listed order", "abcdefgh", {{5, 6}, {1, 2}},
       "abcdefgbcdefgh", {{5, 6}, {7, 8}}},
      {"segment past the end: left alone", "abcdef", {{0, 1}, {4, 6}}, "abcdef", {{0, 1}, {4, 6}}},
      {"reversed segment: left alone", "abcdef", {{0, 1}, {4, 3}}, "abcdef", {{0, 1}, {4, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence s = piece(ascii, c.text, c.segments);
    joinSegments(s);
    EXPECT_EQ(symbolsOf(s), c.joined);
    EXPECT_EQ(s.length, c.joined.size());
    EXPECT_EQ(s.assignment, c.joined);
    EXPECT_EQ(segmentsOf(s), c.after);
    EXPECT_EQ(s.name, "s_CDS_6-40");
  }
}

TEST(JoinSegments, OnlyRecordsWithExactlyOneFeature) {
  const Alphabet ascii = alphabetNamed("ascii");
  SequenceSet set;
  set.sequences.push_back(piece(ascii, "AAACCCGGT", {{0, 2}, {6, 8}}));
  Sequence two = set.sequences[0];
  two.features->items.push_back(two.features->items[0]);
  set.sequences.push_back(two);
  Sequence none = set.sequences[0];
  none.features.reset();
  set.sequences.push_back(none);
  Sequence empty = set.sequences[0];
  empty.features->items.clear();
  set.sequences.push_back(empty);
  Sequence noAssignment = piece(ascii, "AAACCCGGT", {{0, 2}, {6, 8}}, false);
  set.sequences.push_back(noAssignment);

  joinSegments(set);
  std::vector<std::string> texts;
  for (const Sequence& s : set.sequences) texts.push_back(symbolsOf(s));
  EXPECT_EQ(texts, (std::vector<std::string>{"AAAGGT", "AAACCCGGT", "AAACCCGGT", "AAACCCGGT",
                                              "AAAGGT"}));
  EXPECT_FALSE(set.sequences[4].assignment);
}

TEST(JoinSegments, SameAsJoiningOneSegmentAtATime) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // Segments with ascending starts; neighbours may overlap or nest.
    const std::uint32_t length = 1 + random() % 60;
    std::string text;
    for (std::uint32_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>('!' + random() % 90));
    std::vector<Segment> segments;
    std::uint32_t start = random() % length;
    const int n = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < n && start < length; ++i) {
      std::uint32_t end = start + random() % (length - start);
      segments.push_back({start, end});
      start += random() % 8;
    }
    SCOPED_TRACE(text);
    Sequence s = piece(ascii, text, segments);
    joinSegments(s);
    std::string wantText = text;
    std::vector<Segment> wantSegments = segments;
    joinStepByStep(wantText, wantSegments);
    EXPECT_EQ(symbolsOf(s), wantText);
    EXPECT_EQ(s.assignment, wantText);
    EXPECT_EQ(s.length, wantText.size());
    EXPECT_EQ(segmentsOf(s), wantSegments);
  }
}

TEST(JoinSegments, ManySegmentsStayLinear) {
  const Alphabet dna2 = alphabetNamed("dna2");
  // 2,000 exons of 50 with introns of 450 over a piece of 1,000,000.
  std::string text(1000000, 'A');
  std::vector<Segment> segments;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    segments.push_back({i * 500, i * 500 + 49});
    for (std::uint32_t j = 0; j < 50; ++j) text[i * 500 + j] = "CGT"[(i + j) % 3];
  }
  Sequence s = piece(dna2, text, segments);
  joinSegments(s);
  ASSERT_EQ(s.length, 2000u * 50 + 450);
  std::string joined = symbolsOf(s);
  EXPECT_EQ(joined.substr(0, 3), "CGT");
  EXPECT_EQ(joined.find('A'), 100000u);  // only the stretch after the last exon
  EXPECT_EQ(segmentsOf(s).back(), (Segment{1999 * 50, 1999 * 50 + 49}));
}

}  // namespace
