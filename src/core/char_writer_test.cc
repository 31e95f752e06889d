#include "core/char_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

TEST(CharWriter, CollectsTextNumbersAndFormats) {
  CharWriter out;
  out.put('>');
  out.write("abc");
  out.number(12, 6);
  out.number(0);
  out.spaces(2);
  out.printf("%-5s|%4lu", "ab", 7ul);
  EXPECT_EQ(out.text(), ">abc    120  ab   |   7");
}

TEST(CharWriter, LongWritesCrossTheBuffer) {
  CharWriter out;
  std::string big(200000, 'x');
  big[123457] = 'y';
  out.put('a');
  out.write(big);
  EXPECT_EQ(out.text(), "a" + big);
}

// Writes of every size to a descriptor (those of a buffer and more go past
// the buffer): the bytes arrive in the order written.
TEST(CharWriter, LargeWritesToADescriptorKeepTheirOrder) {
  char path[] = "/tmp/char_writer_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    CharWriter out(fd);
    for (std::size_t n : {std::size_t{3}, std::size_t{65535}, std::size_t{65536}, std::size_t{1}, std::size_t{200001},
                          std::size_t{70000}}) {
      std::string part(n, static_cast<char>('a' + expected.size() % 26));
      part.back() = '|';
      out.write(part);
      expected += part;
      out.put('.');
      expected += '.';
    }
    EXPECT_TRUE(out.flush());
  }
  std::string written(expected.size() + 1, '\0');
  const ssize_t got = pread(fd, written.data(), written.size(), 0);
  close(fd);
  unlink(path);
  ASSERT_EQ(got, static_cast<ssize_t>(expected.size()));
  written.resize(expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(CharWriter, TextSizeCountsWhatIsBuffered) {
  CharWriter out;
  out.write(std::string(70000, 'x'));
  out.put('y');
  EXPECT_EQ(out.textSize(), 70001u);
  EXPECT_EQ(out.text().size(), 70001u);
}

TEST(CharWriter, ALargeWriteAfterAFailureWritesNothing) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  CharWriter out(fd);
  out.write(std::string(100000, 'x'));
  EXPECT_EQ(out.error(), ENOSPC);
  out.write(std::string(100000, 'y'));
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  close(fd);
}

TEST(CharWriter, ReportsAFailedWrite) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  CharWriter out(fd);
  out.write("data");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  close(fd);
}

}  // namespace
