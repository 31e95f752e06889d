#include "core/char_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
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
