#include "core/byte_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string str(const ByteVector& v) { return std::string(v.view()); }

TEST(ByteVector, BehavesLikeAVectorOfBytes) {
  ByteVector v = {'a', 'b', 'c'};
  v.push_back('d');
  v.insert(v.begin() + 1, 'x');
  v.insert(v.end(), v.begin(), v.begin() + 2);  // from itself
  EXPECT_EQ(str(v), "axbcdax");
  v.erase(v.begin(), v.begin() + 2);
  EXPECT_EQ(str(v), "bcdax");
  std::reverse(v.begin(), v.end());
  EXPECT_EQ(str(v), "xadcb");
  v.resize(7, '-');
  EXPECT_EQ(str(v), "xadcb--");
  v.resize(2);
  EXPECT_EQ(str(v), "xa");
  ByteVector copy = v;
  copy[0] = 'y';
  EXPECT_EQ(str(v), "xa");
  EXPECT_FALSE(copy == v);
  ByteVector moved = std::move(copy);
  EXPECT_EQ(str(moved), "ya");
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from array is empty
  std::string text = "GATTACA";
  ByteVector fromText(text.begin(), text.end());
  EXPECT_EQ(str(fromText), text);
  fromText.clear();
  fromText.shrink_to_fit();
  EXPECT_EQ(fromText.capacity(), 0u);
  EXPECT_EQ(fromText.data(), nullptr);
}

TEST(ByteVector, LargeArraysKeepTheirBytesAsTheyGrowAndShrink) {
  // Crosses from malloc'd blocks into huge-page mappings and back.
  ByteVector v;
  std::vector<std::uint8_t> model;
  for (std::size_t i = 0; i < (std::size_t{9} << 20); ++i) {
    auto b = static_cast<std::uint8_t>(i * 7 + (i >> 13));
    v.push_back(b);
    model.push_back(b);
  }
  ASSERT_EQ(v.size(), model.size());
  EXPECT_TRUE(std::equal(v.begin(), v.end(), model.begin()));
  v.append(model.data(), 5u << 20);
  EXPECT_TRUE(std::equal(v.begin() + model.size(), v.end(), model.begin()));
  v.resize(1000);
  v.shrink_to_fit();
  EXPECT_EQ(v.capacity(), 1000u);
  EXPECT_TRUE(std::equal(v.begin(), v.end(), model.begin()));
  ByteVector big(std::size_t{3} << 20, 'n');
  ByteVector copy = big;
  EXPECT_TRUE(copy == big);
}

TEST(ByteVector, ResizeForScatteredWritesGivesANewArrayOfThatSize) {
  const struct {
    const char* what;
    std::size_t before;  // bytes the array held first
    std::size_t size;
  } cases[] = {
      {"small, from empty", 0, 100},
      {"small, from a large array", std::size_t{3} << 20, 4000},
      {"large, from empty", 0, std::size_t{40} << 20},
      {"large, from a small array", 64, std::size_t{5} << 20},
      {"large, in the mapping given back by the one before", std::size_t{40} << 20, std::size_t{30} << 20},
      {"empty", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVector v(c.before, 'x');
    const ByteVector kept = v;  // a copy of the old bytes stays as it was
    v.resizeForScatteredWrites(c.size);
    EXPECT_EQ(v.size(), c.size);
    EXPECT_FALSE(v.shared());
    // Written in a few places far apart, read back.
    for (std::size_t at = 0; at < c.size; at += c.size / 7 + 1) v[at] = static_cast<std::uint8_t>(at * 13);
    for (std::size_t at = 0; at < c.size; at += c.size / 7 + 1) EXPECT_EQ(v[at], static_cast<std::uint8_t>(at * 13));
    EXPECT_EQ(kept.size(), c.before);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](std::uint8_t b) { return b == 'x'; }));
    // A copy shares the bytes until one side writes.
    ByteVector copy = v;
    if (c.size > 0) {
      copy[0] = 200;
      EXPECT_NE(v[0], 200);
    }
    // Grown as any array, its bytes kept.
    v.resize(c.size + 10, 7);
    for (std::size_t at = 0; at < c.size; at += c.size / 7 + 1) EXPECT_EQ(v[at], static_cast<std::uint8_t>(at * 13));
    EXPECT_EQ(v[c.size + 9], 7);
  }
}

TEST(ByteVector, CopiesAndSlicesShareUntilOneSideChanges) {
  for (std::size_t size : {std::size_t{10}, std::size_t{5} << 20}) {  // malloc'd and mapped
    SCOPED_TRACE(size);
    ByteVector a(size, 'a');
    const ByteVector& ca = a;
    ByteVector b = a;
    EXPECT_EQ(ca.data(), static_cast<const ByteVector&>(b).data());  // shared
    b[1] = 'b';                                                          // b takes its own copy
    EXPECT_EQ(ca[1], 'a');
    EXPECT_EQ(static_cast<const ByteVector&>(b)[1], 'b');
    ByteVector part = ca.slice(2, 6);
    EXPECT_EQ(part.view(), "aaaa");
    a[3] = 'x';  // the source changes: the slice keeps what it had
    EXPECT_EQ(part.view(), "aaaa");
    EXPECT_EQ(ca[3], 'x');
    part.push_back('p');
    EXPECT_EQ(part.view(), "aaaap");
    ByteVector tail = ca.slice(size - 3, size);
    a = ByteVector();  // the slice outlives its source
    EXPECT_EQ(tail.view(), "aaa");
    tail.append("zz", 2);
    EXPECT_EQ(tail.view(), "aaazz");
    std::reverse(tail.begin(), tail.end());
    EXPECT_EQ(tail.view(), "zzaaa");
    ByteVector self = ca.slice(0, 0);
    EXPECT_TRUE(self.empty());
  }
}

TEST(ByteVector, AssignSliceIsTheSliceInPlace) {
  struct Case {
    const char* description;
    std::size_t from, to;
    const char* want;
  };
  const Case cases[] = {
      {"a part", 2, 5, "cde"},
      {"the whole", 0, 8, "abcdefgh"},
      {"empty range", 3, 3, ""},
      {"reversed range", 5, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    ByteVector source(std::string_view("abcdefgh").begin(), std::string_view("abcdefgh").end());
    ByteVector into(std::size_t{4}, 'x');  // storage of its own, let go of
    into.assignSlice(source, c.from, c.to);
    EXPECT_EQ(into.view(), c.want);
    EXPECT_EQ(into.view(), source.slice(c.from, c.to).view());
    if (into.size() != 0) {
      EXPECT_TRUE(source.shared());
    }
    source[c.from < 8 ? c.from : 0] = 'z';  // the source changes: the slice keeps what it had
    EXPECT_EQ(into.view(), c.want);
  }
  // A slice of itself.
  ByteVector self(std::string_view("abcdef").begin(), std::string_view("abcdef").end());
  const ByteVector& same = self;
  self.assignSlice(same, 1, 4);
  EXPECT_EQ(self.view(), "bcd");
}

TEST(ByteVector, CompactLetsGoOfStorageMuchLargerThanItsBytes) {
  struct Case {
    const char* description;
    std::size_t source;  // bytes of the array the slice is cut from
    std::size_t from, to;
    bool moves;          // the slice takes storage of its own
  };
  const Case cases[] = {
      {"short slice of a mapped array", std::size_t{5} << 20, 100, 110, true},
      {"short slice of a malloc'd array", 1000, 10, 20, true},
      {"slice of most of the array", 1000, 0, 900, false},
      {"the whole array", 1000, 0, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    ByteVector source(c.source, 'a');
    source[c.from] = 'b';
    const ByteVector& cs = source;
    ByteVector part = cs.slice(c.from, c.to);
    const std::uint8_t* before = std::as_const(part).data();
    part.compact();
    EXPECT_EQ(std::as_const(part).data() != before, c.moves);
    EXPECT_EQ(part.shared(), !c.moves);
    EXPECT_EQ(source.shared(), !c.moves);
    ASSERT_EQ(part.size(), c.to - c.from);
    EXPECT_EQ(std::as_const(part)[0], 'b');
    EXPECT_EQ(std::as_const(part)[part.size() - 1], 'a');
  }
  ByteVector shrunk(std::size_t{5} << 20, 'c');
  shrunk.resize(10);
  shrunk.compact();
  EXPECT_LT(shrunk.capacity(), std::size_t{1} << 20);
  EXPECT_EQ(shrunk.view(), "cccccccccc");
  ByteVector empty;
  empty.compact();
  EXPECT_TRUE(empty.empty());
}

TEST(ByteVector, AssignAndInsertFromItsOwnBytes) {
  ByteVector v = {'a', 'b', 'c', 'd'};
  const ByteVector& cv = v;
  v.assign(cv.begin() + 1, cv.begin() + 3);
  EXPECT_EQ(v.view(), "bc");
  v.append(cv.data(), 2);
  EXPECT_EQ(v.view(), "bcbc");
  ByteVector shared = v;
  shared.insert(shared.begin(), cv.begin(), cv.end());  // from the array it shares with
  EXPECT_EQ(shared.view(), "bcbcbcbc");
  EXPECT_EQ(v.view(), "bcbc");
}

}  // namespace
