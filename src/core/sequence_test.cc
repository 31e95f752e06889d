#include "core/sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

TEST(BlockCache, BlocksGivenBackAreTakenAgain) {
  // A type of its own, so no other test's blocks are in its cache.
  struct Slot {
    char bytes[40];
  };
  BlockCache<Slot> cache;
  Slot* a = cache.allocate(2);
  Slot* b = cache.allocate(2);
  EXPECT_NE(a, b);
  cache.deallocate(a, 2);
  EXPECT_EQ(cache.allocate(2), a);  // the block just given back
  cache.deallocate(b, 2);
  Slot* other = cache.allocate(3);  // another size: not from the cache
  EXPECT_NE(other, b);
  EXPECT_EQ(cache.allocate(2), b);
  cache.deallocate(other, 3);        // the cache is empty: it keeps the other size now
  cache.deallocate(a, 2);            // and so gives this one to the heap
  EXPECT_EQ(cache.allocate(3), other);
  Slot* many[10];
  for (Slot*& block : many) block = cache.allocate(3);
  for (Slot* block : many) cache.deallocate(block, 3);  // more than are kept
  cache.deallocate(other, 3);
  cache.deallocate(b, 2);
}

TEST(BlockCache, BlocksOfOtherSizesAndManySetsStayApart) {
  const struct {
    const char* description;
    std::size_t sets;
    std::size_t records;
  } cases[] = {
      {"more sets alive than blocks kept", 10, 3},
      {"one large set", 1, 1000},
      {"sets of one record", 50, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::deque<SequenceSet> sets(c.sets);
    for (std::size_t s = 0; s < c.sets; ++s)
      for (std::size_t r = 0; r < c.records; ++r)
        sets[s].sequences.emplace_back().name = std::to_string(s) + ":" + std::to_string(r);
    for (std::size_t s = 0; s < c.sets; ++s) {
      ASSERT_EQ(sets[s].sequences.size(), c.records);
      for (std::size_t r = 0; r < c.records; ++r)
        EXPECT_EQ(sets[s].sequences[r].name, std::to_string(s) + ":" + std::to_string(r));
    }
    // Given back in another order than taken.
    for (std::size_t s = c.sets; s-- > 0;) sets[s].sequences.clear();
  }
}

// What writers show for each position: symbols where there are codes and an
// alphabet, dots elsewhere; the assignment likewise.
TEST(Sequence, SymbolsAndDotsForWriters) {
  const Alphabet dna = alphabetNamed("dna2");
  const struct {
    const char* description;
    Sequence record;
    std::uint32_t spelled;  // spelledLength
    std::string symbols;    // symbolOrDot for positions 0..4
    std::string assigned;   // assignedOrDot for positions 0..4
  } cases[] = {
      {"codes and an assignment", makeRecord(dna, "r", "ACG", "xyz"), 3, "ACG..", "xyz.."},
      {"no assignment", makeRecord(dna, "r", "ACG"), 3, "ACG..", "....."},
      {"a short assignment", makeRecord(dna, "r", "ACG", "x"), 3, "ACG..", "x...."},
      {"a length without codes", [&] {
         Sequence s;
         s.alphabet = &dna;
         s.length = 4;
         return s;
       }(), 0, ".....", "....."},
      {"codes without an alphabet", [&] {
         Sequence s = makeRecord(dna, "r", "ACG");
         s.alphabet = nullptr;
         return s;
       }(), 0, ".....", "....."},
      {"a length below the codes", [&] {
         Sequence s = makeRecord(dna, "r", "ACGT");
         s.length = 2;
         return s;
       }(), 2, "ACGT.", "....."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelledLength(c.record), c.spelled) << c.description;
    std::string symbols, assigned;
    for (std::uint64_t p = 0; p < 5; ++p) {
      symbols.push_back(symbolOrDot(c.record, p));
      assigned.push_back(assignedOrDot(c.record, p));
    }
    EXPECT_EQ(symbols, c.symbols) << c.description;
    EXPECT_EQ(assigned, c.assigned) << c.description;
  }
}

// Codes are appended after those already held; only layout bytes are left
// out, and each other byte, one the alphabet does not know included, gives
// the code the lookup has for it.
TEST(AppendCodes, LeavesOutLayoutOnly) {
  const Alphabet dna = alphabetNamed("dna2");
  const struct {
    const char* what;
    const char* before;
    const char* text;
    const char* codesOf;  // the bytes whose lookup codes make the result
  } cases[] = {
      {"blanks between groups", "", "acgt acgt\tac", "acgtacgtac"},
      {"after codes already held", "gg", " ac ", "ggac"},
      {"layout only", "t", "  \t ", "t"},
      {"an unknown byte keeps its place", "", "a!c", "a!c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Codes codes;
    for (char ch : std::string(c.before)) codes.push_back(dna.lookup[static_cast<unsigned char>(ch)]);
    const std::string text(c.text);
    appendCodes(codes, dna, std::span<const char>(text.data(), text.size()),
                [](char ch) { return ch == ' ' || ch == '\t'; });
    std::vector<std::uint8_t> expected;
    for (char ch : std::string(c.codesOf)) expected.push_back(dna.lookup[static_cast<unsigned char>(ch)]);
    EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.end()), expected);
  }
}

TEST(StartRecord, EmptiesEverythingButTheRoomOfItsTexts) {
  // A record as a reader leaves it, with every field set, started again for
  // the next record of a reader that carries a comment or a quality line.
  const struct {
    Carries carries;
    bool comment;     // present afterwards
    bool assignment;  // present afterwards
    AssignmentKind kind;
  } cases[] = {
      {Carries::comment, true, false, AssignmentKind::track},
      {Carries::quality, false, true, AssignmentKind::quality},
  };
  const Alphabet dna = alphabetNamed("dna2");
  const Alphabet ascii = alphabetNamed("ascii");
  for (const auto& c : cases) {
    Sequence r = makeRecord(ascii, std::string(100, 'n'), std::string(200, 'A'), std::string(200, 'I'),
                            std::string(100, 'c'));
    r.features.emplace();
    r.origin.emplace();
    r.assignmentKind = c.kind == AssignmentKind::track ? AssignmentKind::quality : AssignmentKind::track;
    r.nbrfType = "P1";
    const std::size_t nameRoom = r.name->capacity();
    const std::size_t textRoom = c.comment ? r.comment->capacity() : r.assignment->capacity();
    startRecord(r, dna, c.carries);
    EXPECT_EQ(r.alphabet, &dna);
    EXPECT_EQ(r.length, 0u);
    EXPECT_TRUE(r.codes.empty());
    ASSERT_TRUE(r.name);
    EXPECT_EQ(*r.name, "");
    EXPECT_EQ(r.name->capacity(), nameRoom);
    EXPECT_EQ(r.comment.has_value(), c.comment);
    EXPECT_EQ(r.assignment.has_value(), c.assignment);
    const std::optional<std::string>& text = c.comment ? r.comment : r.assignment;
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_EQ(text->capacity(), textRoom);
    EXPECT_EQ(r.assignmentKind, c.kind);
    EXPECT_FALSE(r.features);
    EXPECT_FALSE(r.origin);
    EXPECT_EQ(r.nbrfType, "");
  }
  Sequence fresh;  // a record never read into: its texts are made present
  startRecord(fresh, dna, Carries::comment);
  EXPECT_TRUE(fresh.name && fresh.comment && fresh.name->empty() && fresh.comment->empty());
}

}  // namespace

// Lengths and positions are 32-bit: a record of 2^32 letters or more would be
// cut to its length modulo 2^32, so the run ends instead (the driver asks
// with the count of codes every reader appended).
TEST(RefuseOverlongRecord, EndsTheRunFromTwoToThe32Letters) {
  const struct {
    const char* what;
    std::uint64_t letters;
  } kept[] = {{"no letters", 0}, {"the longest record", 4294967295ull}};
  for (const auto& c : kept) {
    SCOPED_TRACE(c.what);
    refuseOverlongRecord(std::string("chr1"), c.letters);  // returns
  }
  EXPECT_EXIT(refuseOverlongRecord(std::string("chr1"), 4294967296ull), testing::ExitedWithCode(2),
              "^Error: chr1: record longer than 4294967295 letters\n$");
  EXPECT_EXIT(refuseOverlongRecord(std::nullopt, 8589934593ull), testing::ExitedWithCode(2),
              "^Error: : record longer than 4294967295 letters\n$");
}
