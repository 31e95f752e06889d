#include "driver/source.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/test_support.h"

namespace {

// A scratch folder, removed with what it holds.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/source_testXXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string put(const std::string& name, const std::string& bytes) const {
    std::string file = path + "/" + name;
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return file;
  }
};

std::string readAll(CharReader& in) {
  std::string text;
  for (int c; (c = in.get()) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(Source, ReadsPlainAndCompressedOperands) {
  Folder folder;
  const std::string text = ">a\nACGT\n";
  std::string reserved = gzipped(text);
  reserved[3] = static_cast<char>(reserved[3] | 0x20);
  struct Case {
    const char* description;
    std::string name;
    std::string bytes;
    std::string want;     // the plain bytes read
    std::string failure;  // why it is not sound; empty: sound
  };
  const Case cases[] = {
      {"plain file", "a.fa", text, text, ""},
      {"gzip by suffix", "a.fa.gz", gzipped(text), text, ""},
      {"gzip without the suffix", "a.fa", gzipped(text), text, ""},
      {"gzip under another compression's suffix", "a.fa.bz2", gzipped(text), text, ""},
      {"gzip suffix on plain text", "b.fa.gz", text, "", "not gzip data"},
      {"gzip magic, then junk", "c.fa", "\x1f\x8b" + text, "", "the gzip data uses an unknown method"},
      {"gzip cut short", "d.fa.gz", gzipped(text).substr(0, 15), "", "the gzip data is cut short"},
      {"gzip with a reserved flag bit", "r.fa.gz", reserved, "", "the gzip header has reserved flag bits set"},
      {"empty plain file", "e.fa", "", "", ""},
      {"empty file with a gzip suffix", "e.fa.gz", "", "", "not gzip data (the input is empty)"},
  };
  for (const Case& c : cases) {
    Source source(folder.put(c.name, c.bytes));
    EXPECT_EQ(readAll(source.start()), c.want) << c.description;
    EXPECT_EQ(source.finish(), c.failure.empty()) << c.description;
    EXPECT_EQ(source.finish(), c.failure.empty()) << c.description << ", asked again";
    EXPECT_EQ(source.failure(), c.failure) << c.description;
  }
}

TEST(Source, CompressDecodedByItsMagicOrSuffix) {
  if (std::system("command -v compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "compress not installed";
  Folder folder;
  std::string plain = folder.put("a.fa", ">a\nACGT\n");
  ASSERT_EQ(std::system(("compress -f '" + plain + "'").c_str()), 0);
  Source source(plain + ".Z");
  EXPECT_EQ(readAll(source.start()), ">a\nACGT\n");
  EXPECT_TRUE(source.finish());
  ASSERT_EQ(std::rename((plain + ".Z").c_str(), (folder.path + "/unnamed").c_str()), 0);
  Source unnamed(folder.path + "/unnamed");
  EXPECT_EQ(readAll(unnamed.start()), ">a\nACGT\n");
  EXPECT_TRUE(unnamed.finish());

  std::string junk = folder.put("b.fa.Z", "not compressed\n");
  Source bad(junk);
  readAll(bad.start());
  EXPECT_FALSE(bad.finish());
  EXPECT_EQ(bad.failure(), "not .Z data");
}

TEST(Source, OperandsThatCannotBeOpenedEndTheRunWithTheReason) {
  Folder folder;
  std::string dir = folder.path + "/adir.gz";
  ::mkdir(dir.c_str(), 0700);
  std::string file = folder.put("s.fa", ">s\nACGT\n");
  EXPECT_EXIT(Source{folder.path + "/missing.fa"}, testing::ExitedWithCode(2),
              "^Error: Cannot open .*/missing.fa: No such file or directory\n$");
  EXPECT_EXIT(Source{dir}, testing::ExitedWithCode(2), "^Error: Cannot open .*/adir.gz: Is a directory\n$");
  // No descriptor left: the limit is lowered in the child the death test runs.
  auto openWithoutDescriptors = [&file] {
    struct rlimit none {};
    ::setrlimit(RLIMIT_NOFILE, &none);
    Source{file};
  };
  EXPECT_EXIT(openWithoutDescriptors(), testing::ExitedWithCode(2), "^Error: Cannot open .*/s.fa: Too many open files\n$");
}

// What the progress line shows: the operand's own bytes taken so far, from
// a pipe and through a decoder too.
TEST(Source, CountsTheBytesItTakes) {
  Folder folder;
  const std::string text = ">a\nACGT\n";
  const std::string packed = gzipped(text);
  std::string plain = folder.put("a.fa", text);
  std::string compressed = folder.put("a.fa.gz", packed);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], packed.data(), packed.size()), static_cast<ssize_t>(packed.size()));
  ::close(fds[1]);
  struct Case {
    const char* description;
    std::string name;
    std::size_t size;
  };
  const Case cases[] = {
      {"plain file", plain, text.size()},
      {"gzip file", compressed, packed.size()},
      {"gzip from a pipe", "/proc/self/fd/" + std::to_string(fds[0]), packed.size()},
  };
  for (const Case& c : cases) {
    Source source(c.name);
    EXPECT_EQ(source.bytesRead(), 0u) << c.description;
    EXPECT_EQ(readAll(source.start()), text) << c.description;
    EXPECT_EQ(source.bytesRead(), c.size) << c.description;
    EXPECT_TRUE(source.finish()) << c.description;
  }
  ::close(fds[0]);
}

TEST(Source, StandardInputIsNamedDash) {
  EXPECT_EQ(Source("").name(), "-");
  EXPECT_EQ(Source("-").name(), "-");
}

TEST(Source, OpeningReadsNothingAndAnUnstartedSourceIsSound) {
  Folder folder;
  Source source(folder.put("a.fa.gz", "not gzip"));
  EXPECT_TRUE(source.finish());
}

}  // namespace
