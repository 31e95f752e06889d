/*
 * Runs OutputFile on real folders under /tmp, checking which names exist before and after a commit
 * or a discard and what the final file holds. Each Folder is declared before the OutputFile that
 * writes into it: destruction runs in reverse order, so the OutputFile is done with its temporary
 * file before the folder is emptied and removed.
 */
#include "driver/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/char_reader.h"
#include "core/decompress.h"

namespace {

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/output_file_test.XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~Folder() {
    // rmdir takes only an empty folder, so the entries go first; unlink removes files, not
    // subfolders, and no test makes any.
    for (const std::string& entry : entries()) ::unlink((path_ + "/" + entry).c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  // Names come in readdir's order, unsorted, so the tests compare the whole list only where a
  // single entry is expected.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    return names;
  }

 private:
  std::string path_;
};

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(OutputFile, NamedOnlyWhenCommitted) {
  const struct {
    const char* description;
    const char* name;
    Compression decoder;  // none: plain
  } cases[] = {
      {"plain", "out.fa", Compression::none},
      {"BGZF", "out.fa.gz", Compression::gzip},
      {"zstd", "out.fa.zst", Compression::zstd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Folder folder;
    const std::string path = folder.path() + "/" + c.name;
    OutputFile file(path, std::nullopt);
    file.writer().write(">s1\nACGT\n");
    // While the run goes on only a hidden temporary file is there.
    std::vector<std::string> during = folder.entries();
    ASSERT_EQ(during.size(), 1u);
    // rfind from position 0 can match only at the start, making this a prefix test: for out.fa the
    // name must begin with ".out.fa.", and the random suffix is left unchecked.
    EXPECT_EQ(during[0].rfind("." + std::string(c.name) + ".", 0), 0u) << during[0];
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(folder.entries(), std::vector<std::string>{c.name});
    std::string got = contents(path);
    if (c.decoder != Compression::none) {
      CharReader in = CharReader::fromString(got);
      std::string plain;
      ASSERT_TRUE(decodeStream(c.decoder, in, [&plain](std::span<const char> bytes) {
        plain.append(bytes.data(), bytes.size());
        return true;
      }));
      got = plain;
    }
    EXPECT_EQ(got, ">s1\nACGT\n");
  }
}

TEST(OutputFile, DiscardedLeavesNothingAndKeepsAnEarlierFile) {
  Folder folder;
  const std::string path = folder.path() + "/out.fa.gz";
  {
    std::ofstream earlier(path);
    earlier << "earlier\n";
  }
  {
    OutputFile file(path, 1);
    file.writer().write(std::string(200000, 'A'));
    file.discard();
    file.discard();  // again: nothing more to do
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.fa.gz"});
  EXPECT_EQ(contents(path), "earlier\n");
  {
    OutputFile file(folder.path() + "/other.fa", std::nullopt);
    // The earlier out.fa.gz and the temporary file for other.fa.
    EXPECT_EQ(folder.entries().size(), 2u);
    // This marks the file as removed, so the discard() in the destructor returns without a second
    // unlink.
    discardOutputFile();  // as the failure hook does, before the file is dropped
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.fa.gz"});
  }
}

}  // namespace
