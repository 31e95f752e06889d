#include "core/char_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes `text` into the pipe from a child process (it may be larger than a
// pipe buffer) and closes this side's write end; the caller reads fds[0].
pid_t writeFromChild(const int (&fds)[2], const std::string& text) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::size_t done = 0;
    while (done < text.size()) done += static_cast<std::size_t>(write(fds[1], text.data() + done, text.size() - done));
    _exit(0);
  }
  close(fds[1]);
  return pid;
}

TEST(CharReader, EofIsSetOnlyByAGetThatFindsNothing) {
  CharReader in = CharReader::fromString("ab\n");
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.get(), 'b');
  EXPECT_EQ(in.get(), '\n');
  EXPECT_FALSE(in.eof());  // like feof: the last byte was read, the end not yet seen
  EXPECT_EQ(in.get(), EOF);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(in.get(), EOF);
}

TEST(CharReader, UngetGivesTheCharacterBackAndClearsEof) {
  CharReader in = CharReader::fromString("x");
  int c = in.get();
  in.unget(c);
  EXPECT_EQ(in.get(), 'x');
  EXPECT_EQ(in.get(), EOF);
  in.unget('y');
  EXPECT_FALSE(in.eof());
  EXPECT_EQ(in.get(), 'y');
  in.unget(EOF);  // ignored
  EXPECT_EQ(in.get(), EOF);
}

TEST(CharReader, ReadsAcrossRefillsFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string text(300000, 'A');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = 'C';
  // Larger than a pipe buffer: write from a child.
  const pid_t pid = writeFromChild(fds, text);
  CharReader in(fds[0]);
  std::string got;
  int c;
  while ((c = in.get()) != EOF) {
    got.push_back(static_cast<char>(c));
    if (got.size() % 1000 == 0) {  // push-back works at any point, also at a buffer boundary
      in.unget(c);
      EXPECT_EQ(in.get(), c);
    }
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(got, text);
  EXPECT_TRUE(in.eof());
}

TEST(CharReader, WindowScansAndAdvances) {
  CharReader in = CharReader::fromString("ACGT>rest");
  auto w = in.window();
  ASSERT_EQ(w.size(), 9u);
  in.advance(4);
  EXPECT_EQ(in.get(), '>');
  in.advance(in.window().size());
  EXPECT_TRUE(in.window().empty());
  EXPECT_TRUE(in.eof());
}

// scanUntil hands out what lies before the stop byte, and leaves the reader
// where the stop mode says: the next get() is what the stream holds after it.
TEST(CharReader, ScanUntilStopsAtTheFirstByteOfTheSet) {
  struct Case {
    const char* description;
    std::string_view text;
    const char* stops;
    Stop stop;
    std::string_view taken;
    int returned;
    const char* rest;
  };
  using namespace std::literals;
  const Case cases[] = {
      {"one byte, left unread", "ACGT>x", ">", Stop::leave, "ACGT", '>', ">x"},
      {"one byte, consumed", "name\nACGT", "\n", Stop::consume, "name", '\n', "ACGT"},
      {"a set: the first of its bytes to come", "ab\tc d\n", " \t\n", Stop::leave, "ab", '\t', "\tc d\n"},
      {"stop byte first: nothing is taken", ">x", ">", Stop::consume, "", '>', "x"},
      {"input ends first", "ACGT", ">*", Stop::consume, "ACGT", EOF, ""},
      {"empty input", "", "\n", Stop::leave, "", EOF, ""},
      {"a NUL byte is an ordinary byte", "a\0b|c"sv, "|", Stop::leave, "a\0b"sv, '|', "|c"},
      {"a byte above 127 can stop", "ab\xffz", "\xff", Stop::consume, "ab", 0xff, "z"},
  };
  for (const Case& c : cases) {
    CharReader in = CharReader::fromString(c.text);
    std::string taken;
    int spans = 0;
    int got = in.scanUntil(ByteSet(c.stops), c.stop, [&](std::span<const char> s) {
      EXPECT_FALSE(s.empty()) << c.description;
      taken.append(s.data(), s.size());
      ++spans;
    });
    EXPECT_EQ(taken, c.taken) << c.description;
    EXPECT_LE(spans, 1) << c.description << ": one buffer, one span";
    EXPECT_EQ(got, c.returned) << c.description;
    std::string rest;
    for (int ch; (ch = in.get()) != EOF;) rest.push_back(static_cast<char>(ch));
    EXPECT_EQ(rest, c.rest) << c.description;
  }
}

// find gives the first byte of the set wherever it lies: in the 16-byte
// blocks a set of two to four bytes is searched by, in the tail after them,
// or nowhere; a byte above 127 is found as any other, and a byte that is only
// near a byte of the set is not.
TEST(ByteSet, FindsTheFirstByteOfTheSet) {
  const struct {
    const char* description;
    const char* set;
    char filler;
  } cases[] = {
      {"one byte (memchr)", "\n", 'A'},
      {"two bytes", "*>", '+'},
      {"three bytes", "\t\n\r", '\x0b'},
      {"four bytes", " \t\r\n", '!'},
      {"bytes above 127", "\x80\xff", '\x7f'},
      {"a byte named twice is one byte", "**>", ')'},
      {"more than four bytes (table)", "0123456789", '/'},
  };
  for (const auto& c : cases) {
    const ByteSet set(c.set);
    const std::string stops(c.set);
    for (std::size_t n = 0; n <= 40; ++n) {
      for (std::size_t at = 0; at <= n; ++at) {
        for (char stop : stops) {
          std::string text(n, c.filler);
          if (at < n) text[at] = stop;
          if (at + 1 < n) text[at + 1] = stops[0];  // a later hit does not count
          EXPECT_EQ(set.find(text.data(), n), at) << c.description << ": " << n << " bytes, stop at " << at;
        }
      }
    }
  }
}

// A scan that runs across refills hands out one span per buffer and loses no
// byte at the seams; the stop byte may be the first byte of a new buffer.
TEST(CharReader, ScanUntilAcrossRefills) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string text(400000, 'A');
  for (std::size_t i = 0; i < text.size(); i += 13) text[i] = 'C';
  text[(1 << 17) - 1] = '\n';  // the last byte of the first buffer
  text[1 << 17] = '>';          // and the first of the second
  text += ">tail";
  const pid_t pid = writeFromChild(fds, text);
  CharReader in(fds[0]);
  std::string got;
  EXPECT_EQ(in.scanUntil(ByteSet("\n"), Stop::consume, [&](std::span<const char> s) { got.append(s.data(), s.size()); }),
            '\n');
  EXPECT_TRUE(got == text.substr(0, (1 << 17) - 1));  // not EXPECT_EQ: no 400 kB message
  got.clear();
  EXPECT_EQ(in.scanUntil(ByteSet(">"), Stop::leave, [&](std::span<const char> s) { got.append(s.data(), s.size()); }),
            '>');
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(in.get(), '>');
  EXPECT_EQ(in.scanUntil(ByteSet(">"), Stop::consume, [&](std::span<const char> s) { got.append(s.data(), s.size()); }),
            '>');
  EXPECT_TRUE(got == text.substr((1 << 17) + 1, text.size() - 5 - (1 << 17) - 1));
  EXPECT_EQ(in.skipUntil(ByteSet(">"), Stop::consume), EOF);
  EXPECT_TRUE(in.eof());
  close(fds[0]);
  waitpid(pid, nullptr, 0);
}

// Looking ahead gathers bytes that arrive in several small writes, and every
// byte looked at is still read afterwards, also after a push-back at the start.
TEST(CharReader, LookaheadLeavesTheBytesInTheStream) {
  struct Case {
    const char* description;
    std::vector<std::string> writes;
    std::size_t want;
    std::string seen;
  };
  const Case cases[] = {
      {"one write", {"\x1f\x8b\x08rest"}, 3, "\x1f\x8b\x08"},
      {"bytes in three writes", {"B", "Zh", "91AY&SY tail"}, 10, "BZh91AY&SY"},
      {"input shorter than asked", {"ab", "c"}, 10, "abc"},
      {"empty input", {}, 6, ""},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (const std::string& w : c.writes) {
        if (write(fds[1], w.data(), w.size()) < 0) _exit(1);
        usleep(2000);  // separate reads on the other side
      }
      _exit(0);
    }
    close(fds[1]);
    CharReader in(fds[0]);
    std::string all;
    for (const std::string& w : c.writes) all += w;
    EXPECT_EQ(in.lookahead(c.want), c.seen) << c.description;
    EXPECT_FALSE(in.eof()) << c.description;
    int first = in.get();
    in.unget(first);
    EXPECT_EQ(in.lookahead(c.want), c.seen) << c.description << ", after a push-back";
    std::string got;
    for (int ch; (ch = in.get()) != EOF;) got.push_back(static_cast<char>(ch));
    EXPECT_EQ(got, all) << c.description;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
  }
}

// A reader limited to a byte range of a file never hands out a byte past it,
// looking ahead included: those bytes are the next range's (a record there
// would be read twice).
TEST(CharReader, LookaheadStaysInsideTheRange) {
  const std::string text = "LOCUS a\n//\nLOCUS b\n//\n";
  char path[] = "/tmp/char_readerXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const struct {
    const char* description;
    std::size_t readFirst;  // bytes taken with get() before looking ahead
    std::size_t want;       // bytes looked at
    const char* seen;
  } cases[] = {
      {"at the end of the range", 11, 9, ""},
      {"three bytes before it", 8, 9, "//\n"},
      {"from the start", 0, 20, "LOCUS a\n//\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    CharReader in(fd);
    in.limitTo(11);
    for (std::size_t i = 0; i < c.readFirst; ++i) in.get();
    EXPECT_EQ(in.lookahead(c.want), c.seen) << c.description;
    std::string rest;
    for (int ch; (ch = in.get()) != EOF;) rest.push_back(static_cast<char>(ch));
    EXPECT_EQ(rest, text.substr(c.readFirst, 11 - c.readFirst)) << c.description;
  }
  close(fd);
  unlink(path);
}

// readInto hands out the bytes a look ahead left in the buffer first, then
// reads the descriptor straight into the caller's room: every byte once, in
// order, within the range a reader is limited to, and 0 (eof() set) at the end.
TEST(CharReader, ReadIntoGivesEveryByteOnceInOrder) {
  std::string text(400000, 'A');
  for (std::size_t i = 0; i < text.size(); i += 13) text[i] = '\n';
  char path[] = "/tmp/char_readerXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const struct {
    const char* description;
    std::size_t lookFirst;  // bytes looked at before (left in the buffer)
    std::size_t getFirst;   // bytes taken with get() before
    std::size_t step;       // bytes asked for each time
    std::uint64_t limit;    // the range the reader may read
  } cases[] = {
      {"from the start, large steps", 0, 0, 1 << 18, UINT64_MAX},
      {"after a look ahead", 1000, 0, 1 << 17, UINT64_MAX},
      {"after a look ahead and gets, steps smaller than it", 5000, 7, 333, UINT64_MAX},
      {"steps of one byte over a range", 0, 3, 1, 2000},
      {"a range after a look ahead past it", 300000, 0, 4096, 250000},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    CharReader in(fd);
    in.limitTo(c.limit);
    const std::size_t size = std::min<std::uint64_t>(c.limit, text.size());
    if (c.lookFirst != 0) in.lookahead(c.lookFirst);
    std::string got;
    for (std::size_t i = 0; i < c.getFirst; ++i) got.push_back(static_cast<char>(in.get()));
    std::vector<char> room(c.step);
    for (std::size_t n; (n = in.readInto(room.data(), room.size())) != 0;) {
      EXPECT_LE(n, c.step) << c.description;
      got.append(room.data(), n);
    }
    EXPECT_TRUE(in.eof()) << c.description;
    EXPECT_EQ(in.bytesTaken(), size) << c.description;
    EXPECT_EQ(got.size(), size) << c.description;
    EXPECT_TRUE(got == text.substr(0, size)) << c.description;
    EXPECT_EQ(in.readInto(room.data(), room.size()), 0u) << c.description;
  }
  close(fd);
  unlink(path);
}

TEST(CharReader, ReadIntoFromAPipeAndFromMemory) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string text(300000, 'G');
  for (std::size_t i = 0; i < text.size(); i += 11) text[i] = 'T';
  const pid_t pid = writeFromChild(fds, text);
  CharReader in(fds[0]);
  std::string got;
  std::vector<char> room(1 << 17);
  for (std::size_t n; (n = in.readInto(room.data(), room.size())) != 0;) got.append(room.data(), n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(got == text);
  EXPECT_TRUE(in.eof());

  CharReader memory = CharReader::fromString("ACGT>x");
  EXPECT_EQ(memory.get(), 'A');
  char four[4];
  ASSERT_EQ(memory.readInto(four, sizeof four), 4u);
  EXPECT_EQ(std::string(four, 4), "CGT>");
  ASSERT_EQ(memory.readInto(four, sizeof four), 1u);
  EXPECT_EQ(four[0], 'x');
  EXPECT_EQ(memory.readInto(four, sizeof four), 0u);
  EXPECT_TRUE(memory.eof());
}

TEST(CharReader, LookaheadInMemory) {
  CharReader in = CharReader::fromString("ACGT");
  EXPECT_EQ(in.lookahead(2), "AC");
  EXPECT_EQ(in.lookahead(9), "ACGT");
  EXPECT_EQ(in.get(), 'A');
}

}  // namespace
