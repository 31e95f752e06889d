#include "driver/source.h"

#include <gtest/gtest.h>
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
  struct Case {
    const char* description;
    std::string name;
    std::string bytes;
    bool sound;
    std::string want;  // the plain bytes read
  };
  const Case cases[] = {
      {"plain file", "a.fa", text, true, text},
      {"gzip by suffix", "a.fa.gz", gzipped(text), true, text},
      {"gzip without the suffix", "a.fa", gzipped(text), true, text},
      {"gzip under another compression's suffix", "a.fa.bz2", gzipped(text), true, text},
      {"gzip suffix on plain text", "b.fa.gz", text, false, ""},
      {"gzip magic, then junk", "c.fa", "\x1f\x8b" + text, false, ""},
      {"gzip cut short", "d.fa.gz", gzipped(text).substr(0, 15), false, ""},
      {"empty plain file", "e.fa", "", true, ""},
      {"empty file with a gzip suffix", "e.fa.gz", "", false, ""},
  };
  for (const Case& c : cases) {
    Source source(folder.put(c.name, c.bytes));
    EXPECT_EQ(readAll(source.start()), c.want) << c.description;
    EXPECT_EQ(source.finish(), c.sound) << c.description;
    EXPECT_EQ(source.finish(), c.sound) << c.description << ", asked again";
  }
}

TEST(Source, CompressThroughItsProgram) {
  if (std::system("command -v compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "compress not installed";
  Folder folder;
  std::string plain = folder.put("a.fa", ">a\nACGT\n");
  ASSERT_EQ(std::system(("compress -f '" + plain + "'").c_str()), 0);
  Source source(plain + ".Z");
  EXPECT_EQ(readAll(source.start()), ">a\nACGT\n");
  EXPECT_TRUE(source.finish());

  std::string junk = folder.put("b.fa.Z", "not compressed\n");
  Source bad(junk);
  readAll(bad.start());
  EXPECT_FALSE(bad.finish());
}

TEST(Source, OperandsThatCannotBeOpenedEndTheRun) {
  Folder folder;
  std::string dir = folder.path + "/adir.gz";
  ::mkdir(dir.c_str(), 0700);
  EXPECT_EXIT(Source{folder.path + "/missing.fa"}, testing::ExitedWithCode(2),
              "^Error: Cannot open .*/missing.fa\n$");
  EXPECT_EXIT(Source{dir}, testing::ExitedWithCode(2), "^Error: Cannot open .*/adir.gz\n$");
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
