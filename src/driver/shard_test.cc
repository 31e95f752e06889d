#include "driver/shard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// A temporary file holding text, removed at the end of the test.
struct TempFile {
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/shard_testXXXXXX";
    fd = ::mkstemp(name);
    path = name;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  int fd = -1;
  std::string path;
};

struct StartCase {
  const char* description;
  const char* text;
  RecordStart rule;
  std::uint64_t from;
  std::uint64_t want;
};

TEST(NextRecordStart, Table) {
  const StartCase cases[] = {
      {"fasta: from inside a record to the next header", ">a\nAC\n>b\nGG\n", RecordStart::fastaHeader, 1, 6},
      {"fasta: a header right at from", ">a\nAC\n>b\nGG\n", RecordStart::fastaHeader, 6, 6},
      {"fasta: '>' not at a line start is no header", ">a x>y\nAC\n", RecordStart::fastaHeader, 1, 10},
      {"fasta: none after from gives the size", ">a\nACGT\n", RecordStart::fastaHeader, 3, 8},
      {"tab: the next line", "a\tAC\nb\tGG\n", RecordStart::line, 2, 5},
      {"genbank: LOCUS only", "LOCUS a\nORIGIN\n//\nLOCUS b\n//\n", RecordStart::genbankLocus, 1, 18},
      {"fastq: a quality line beginning with '@' is skipped", "@r1\nACGT\n+\n@@II\n@r2\nGGGG\n+\nIIII\n",
       RecordStart::fastqHeader, 1, 16},
      {"fastq: a '+' line then quality '@...' from the middle", "@r1\nAC\n+\n@I\n@r2\nGG\n+\nII\n",
       RecordStart::fastqHeader, 9, 12},
      {"fastq: CR LF lines", "@r1\r\nAC\r\n+\r\nII\r\n@r2\r\nGG\r\n+\r\nII\r\n", RecordStart::fastqHeader, 1, 16},
      {"fastq: a header without its four lines at the end is none", "@r1\nAC\n+\nII\n@r2\nGG\n",
       RecordStart::fastqHeader, 1, 19},
      {"fastq: wrapped quality lines that look like a record are no border",
       "@r1\nACGTACGTACGTACGT\n+\n@III\nIIII\n+III\nIIII\n@r2\nAC\n+\nII\n", RecordStart::fastqHeader, 1, 43},
      {"fastq: a record after a wrapped one is no border either",
       "@r1\nACGT\nACGT\n+\nIIIIIIII\n@r2\nAC\n+\nII\n@r3\nGG\n+\nII\n", RecordStart::fastqHeader, 1, 37},
      {"fastq: the second record of the file", "@r1\nAC\n+\nII\n@r2\nGG\n+\nII\n", RecordStart::fastqHeader, 1, 12},
      {"fastq: after a record of no positions", "@r1\n\n+\n\n@r2\nGG\n+\nII\n", RecordStart::fastqHeader, 1, 8},
  };
  for (const StartCase& c : cases) {
    TempFile file(c.text);
    std::uint64_t size = std::string(c.text).size();
    EXPECT_EQ(nextRecordStart(file.fd, size, c.from, c.rule), c.want) << c.description;
  }
}

TEST(ShardRange, CoversTheFileOnceInOrder) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += ">r" + std::to_string(i) + "\n" + std::string(i * 13 % 200, 'A') + "\n";
  TempFile file(text);
  for (std::uint32_t n : {1u, 2u, 3u, 7u, 400u}) {
    std::uint64_t at = 0;
    for (std::uint32_t k = 1; k <= n; ++k) {
      ByteRange range = shardRange(file.fd, text.size(), Shard{k, n}, RecordStart::fastaHeader);
      EXPECT_EQ(range.begin, at) << k << "/" << n;
      EXPECT_LE(range.begin, range.end);
      if (range.begin < text.size()) {
        EXPECT_EQ(text[range.begin], '>');
      }
      at = range.end;
    }
    EXPECT_EQ(at, text.size()) << n;
  }
}

TEST(RecordStartOf, TheFormatsThatCanBeSplit) {
  const struct {
    const char* description;
    std::string_view format;
    std::optional<RecordStart> want;
  } cases[] = {
      {"tab: every line", "tab", RecordStart::line},
      {"FASTA by another name, in capitals", "FSA", RecordStart::fastaHeader},
      {"FASTQ by its short name", "fq", RecordStart::fastqHeader},
      {"GenBank by its long name", "GenBank", RecordStart::genbankLocus},
      {"EMBL: not split", "embl", std::nullopt},
      {"raw: not split", "raw", std::nullopt},
      {"an output-only format", "count", std::nullopt},
      {"unknown", "fastqq", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(recordStartOf(c.format), c.want) << c.description;
}

}  // namespace
