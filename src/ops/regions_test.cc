/*
 * Checks how regions are cut from records at two levels. The CutRegion tests call cutRegion on one
 * record and compare the piece's name, symbols, origin and warnings. The RegionCut tests drive the
 * streaming state in its required order: list and callback set, startRegionCut, cutRegions per
 * record, then finishRegionCut. Most of these go through cutAll, which turns the hand-overs into
 * one string, so that both the order of the pieces and the moment each is released can be
 * compared.
 */
#include "ops/regions.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace {

// Leaves wholeName unset, so a region reads only as listed unless the test fills that field in
// afterwards.
Region regionOf(std::string name, std::uint64_t start, std::optional<std::uint64_t> end, bool reverse = false,
                std::optional<std::string> label = std::nullopt, std::vector<Region::Block> blocks = {}) {
  Region region;
  region.name = std::move(name);
  region.start = start;
  region.end = end;
  region.reverse = reverse;
  region.label = std::move(label);
  region.blocks = std::move(blocks);
  region.where = "test";
  return region;
}

// With an empty piece text the origin and block fields are never compared. An empty region differs
// from none: it still gives a named piece, as in "s_5-4=".
struct CutCase {
  const char* description;
  Region region;
  RegionRules rules;
  const char* piece;  // name=symbols, or "" for none
  std::uint64_t originStart, originEnd;
  std::size_t blocks;
};

TEST(CutRegion, LikeAFeaturePiece) {
  const Alphabet dna2 = alphabetNamed("dna2");
  //                                          0123456789012345678901234
  const Sequence source = makeRecord(dna2, "s", "AACCGGTTACGTACGTTTGGCCAAG");
  // Names count from 1 and include the flanks. For the reverse region 2 to 6 with flanks 1 and 2,
  // the flanks swap to 2 before and 1 after on the forward strand, so the origin is 0 to 7 and the
  // name runs backwards as 7-1. Where blocks run past the end, 24 to 30 is cut to 24 to 25, which
  // leaves CC and G.
  const CutCase cases[] = {
      {"a stretch", regionOf("s", 2, 6), {}, "s_3-6=CCGG", 2, 6, 0},
      {"to the end", regionOf("s", 20, std::nullopt), {}, "s_21-25=CCAAG", 20, 25, 0},
      {"flanks in the name", regionOf("s", 2, 6), {1, 2, false}, "s_2-8=ACCGGTT", 1, 8, 0},
      {"flanks cut at both ends", regionOf("s", 1, 24), {3, 3, false}, "s_1-25=AACCGGTTACGTACGTTTGGCCAAG", 0, 25,
       0},
      {"reverse: turned, positions along its strand", regionOf("s", 2, 6, true), {}, "s_6-3_C=CCGG", 2, 6, 0},
      {"reverse flanks count along the strand", regionOf("s", 2, 6, true), {1, 2, false}, "s_7-1_C=ACCGGTT", 0, 7,
       0},
      {"labelled", regionOf("s", 2, 6, false, "pA"), {}, "pA=CCGG", 2, 6, 0},
      {"labelled reverse", regionOf("s", 0, 4, true, "pA"), {}, "pA_C=GGTT", 0, 4, 0},
      {"blocks without -j: the span", regionOf("s", 0, 10, false, std::nullopt, {{0, 2}, {8, 10}}), {},
       "s_1-10=AACCGGTTAC", 0, 10, 0},
      {"blocks joined", regionOf("s", 0, 10, false, std::nullopt, {{0, 2}, {8, 10}}), {0, 0, true}, "s_1-10=AAAC",
       0, 10, 2},
      {"blocks joined with flanks", regionOf("s", 2, 10, false, std::nullopt, {{2, 4}, {8, 10}}), {1, 1, true},
       "s_2-11=ACCACG", 1, 11, 2},
      {"reverse blocks joined", regionOf("s", 0, 10, true, std::nullopt, {{0, 2}, {8, 10}}), {0, 0, true},
       "s_10-1_C=GTTT", 0, 10, 2},
      {"past the end: cut there", regionOf("s", 22, 30), {}, "s_23-25=AAG", 22, 25, 0},
      {"blocks past the end keep what lies inside", regionOf("s", 20, 40, false, std::nullopt, {{20, 22}, {24, 30}}),
       {0, 0, true}, "s_21-25=CCG", 20, 25, 2},
      {"wholly outside", regionOf("s", 25, 30), {}, "", 0, 0, 0},
      {"an empty region", regionOf("s", 4, 4), {}, "s_5-4=", 4, 4, 0},
      {"an empty region's flanks", regionOf("s", 4, 4), {1, 2, false}, "s_4-6=CGG", 3, 6, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.description);
    // The capture must be closed before the loop can continue, since GoogleTest allows only one
    // capture of a stream at a time.
    testing::internal::CaptureStderr();
    std::optional<Sequence> piece = cutRegion(source, c.region, RegionReading::asListed, c.rules);
    const std::string warnings = testing::internal::GetCapturedStderr();
    if (*c.piece == '\0') {
      EXPECT_FALSE(piece);
      continue;
    }
    // Stops the whole test if there is no piece, because the lines below dereference it.
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->name.value_or("") + "=" + symbolsOf(*piece), c.piece);
    EXPECT_FALSE(piece->comment);
    EXPECT_FALSE(piece->features);
    ASSERT_TRUE(piece->origin);
    EXPECT_EQ(piece->origin->start, c.originStart);
    EXPECT_EQ(piece->origin->end, c.originEnd);
    EXPECT_EQ(piece->origin->blocks.size(), c.blocks);
    EXPECT_EQ(piece->origin->reverse, c.region.reverse);
    // A warning is due exactly when a listed end exceeds the 25 positions; an open end gives none.
    // The region wholly outside never gets here, and cutRegion returns for it before it would
    // warn.
    EXPECT_EQ(!warnings.empty(), c.region.end && *c.region.end > source.length) << warnings;
  }
}

// This reading ignores the region's own 0 to 2 and takes all five positions, and the name is built
// on the record's name, colon included.
TEST(CutRegion, WholeRecordReading) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const Sequence source = makeRecord(dna2, "x:1-2", "ACGTA");
  Region region = regionOf("x", 0, 2);
  region.wholeName = "x:1-2";
  std::optional<Sequence> piece = cutRegion(source, region, RegionReading::wholeRecord, {});
  ASSERT_TRUE(piece);
  EXPECT_EQ(*piece->name, "x:1-2_1-5");
  EXPECT_EQ(symbolsOf(*piece), "ACGTA");
}

// The piece is named before it is turned, so the backward positions 3-2 stay and appear in the
// warning, while "_C" and the turned codes are missing: reverseComplement returns before changing
// either.
TEST(CutRegion, WithoutAComplementThePieceStaysForward) {
  const Alphabet ascii = alphabetNamed("ascii");
  const Sequence source = makeRecord(ascii, "s", "ACGTA");
  testing::internal::CaptureStderr();
  std::optional<Sequence> piece = cutRegion(source, regionOf("s", 1, 3, true), RegionReading::asListed, {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "reverseComplement warning: Complement not defined sequence s_3-2.\n");
  ASSERT_TRUE(piece);
  EXPECT_EQ(*piece->name, "s_3-2");
  EXPECT_EQ(symbolsOf(*piece), "CG");
}

// Runs a list over records and gives the pieces as they were handed on, a
// "|" after each hand-over.
std::string cutAll(const RegionList& list, const std::vector<Sequence>& records, bool* found = nullptr) {
  RegionCut cut;
  // Only the address is kept, so the list must outlive the cut.
  cut.list = &list;
  std::string out;
  // The pieces have to be read inside the callback, as the set is cleared once it returns. It is
  // not called for an empty set, so a "|" always follows at least one piece.
  cut.handOn = [&out](SequenceSet& pieces) {
    for (const Sequence& piece : pieces.sequences) out += piece.name.value_or("") + "=" + symbolsOf(piece) + " ";
    out += "|";
  };
  startRegionCut(cut);
  testing::internal::CaptureStderr();
  for (const Sequence& record : records) {
    cutRegions(cut, record);
    // Marks the end of a record; whatever follows the last ";" was handed on by finishRegionCut.
    out += ";";
  }
  const bool any = finishRegionCut(cut);
  testing::internal::GetCapturedStderr();
  if (found != nullptr) *found = any;
  return out;
}

TEST(RegionCut, PiecesComeInListOrder) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const std::vector<Sequence> records = {makeRecord(dna2, "a", "AAAAC"), makeRecord(dna2, "b", "CCCCG"),
                                         makeRecord(dna2, "c", "GGGGT")};
  struct Case {
    const char* description;
    std::vector<Region> regions;
    const char* out;
  };
  // In the first case a_5-5 waits although its record has been read: its turn comes only when
  // record b ends the run of a. In the last case record c, which no region names, ends the run of
  // b and so releases p_2 and p_3_C.
  const Case cases[] = {
      {"sorted like the input: each piece as soon as its turn comes",
       {regionOf("a", 0, 1), regionOf("a", 4, 5), regionOf("b", 0, 1), regionOf("c", 0, 1)},
       "a_1-1=A |;a_5-5=C b_1-1=C |;c_1-1=G |;"},
      {"out of order: the early pieces wait",
       {regionOf("c", 0, 1), regionOf("a", 0, 1), regionOf("b", 0, 1)}, ";;c_1-1=G |;a_1-1=A b_1-1=C |"},
      {"a missing record holds back those after it to the end",
       {regionOf("a", 0, 1), regionOf("z", 0, 1), regionOf("b", 0, 1)}, "a_1-1=A |;;;b_1-1=C |"},
      {"labels numbered in list order",
       {regionOf("b", 0, 1, false, "p"), regionOf("a", 0, 1, false, "p"), regionOf("a", 1, 2, true, "p")},
       ";p=C |;p_2=A p_3_C=T |;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    RegionList list{c.regions};
    EXPECT_EQ(cutAll(list, records), c.out);
  }
}

// The first region is at the cursor, so its piece of each x record goes at once. The second
// region's pieces wait until y shows that no further x record follows directly.
TEST(RegionCut, RecordsOfOneNameRegionByRegion) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const std::vector<Sequence> records = {makeRecord(dna2, "x", "AACC"), makeRecord(dna2, "x", "GGTT"),
                                         makeRecord(dna2, "y", "ACGT")};
  RegionList list{{regionOf("x", 0, 1), regionOf("x", 3, 4)}};
  EXPECT_EQ(cutAll(list, records), "x_1-1=A |;x_1-1=G |;x_4-4=C x_4-4=T |;");
}

// The first matching record fixes the region's reading, and the later record, which needs the
// other one, gives nothing. The list can serve both runs because the resolution is kept in the
// RegionCut that cutAll creates anew.
TEST(RegionCut, TheFirstRecordDecidesHowANameWithAColonReads) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Region region = regionOf("h", 0, 2);
  region.wholeName = "h:1-2";
  RegionList list{{region}};
  EXPECT_EQ(cutAll(list, {makeRecord(dna2, "h:1-2", "ACGT"), makeRecord(dna2, "h", "GGGG")}),
            "h:1-2_1-4=ACGT |;;");
  EXPECT_EQ(cutAll(list, {makeRecord(dna2, "h", "GGGG"), makeRecord(dna2, "h:1-2", "ACGT")}), "h_1-2=GG |;;");
}

// A region that lies outside its record still counts as found, since its name was matched.
TEST(RegionCut, FoundWhenAnyRegionFoundItsRecord) {
  const Alphabet dna2 = alphabetNamed("dna2");
  bool found = true;
  RegionList missing{{regionOf("z", 0, 1)}};
  cutAll(missing, {makeRecord(dna2, "a", "A")}, &found);
  EXPECT_FALSE(found);
  RegionList outside{{regionOf("a", 5, 6), regionOf("z", 0, 1)}};
  cutAll(outside, {makeRecord(dna2, "a", "A")}, &found);
  EXPECT_TRUE(found);
}

// The warnings follow the first region of each name in the list, so z comes before a although only
// a was read.
TEST(RegionCut, OneWarningPerRecordName) {
  const Alphabet dna2 = alphabetNamed("dna2");
  RegionList list{{regionOf("z", 0, 1), regionOf("a", 5, 6), regionOf("z", 2, 3), regionOf("a", 7, 9)}};
  RegionCut cut;
  cut.list = &list;
  cut.handOn = [](SequenceSet&) {};
  startRegionCut(cut);
  testing::internal::CaptureStderr();
  cutRegions(cut, makeRecord(dna2, "a", "ACG"));
  cutRegions(cut, makeRecord(dna2, "b", "ACG"));
  finishRegionCut(cut);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "region warning: No record named z for 2 regions; the first records read are named a, b.\n"
            "region warning: 2 regions lie wholly outside record a (3 positions).\n");
}

}  // namespace
