#include "driver/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "driver/options.h"
#include "driver/output.h"

namespace {

// The -I and -O paragraphs of --help, where every format is listed.
std::string formatsParagraph(const std::string& usage, const std::string& from, const std::string& to) {
  std::size_t begin = usage.find(from);
  std::size_t end = usage.find(to, begin);
  return begin == std::string::npos || end == std::string::npos ? "" : usage.substr(begin, end - begin);
}

bool listed(const std::string& paragraph, std::string_view name) {
  // A whole word of the list: "fsa," not the "fsa" inside another name.
  for (std::size_t at = paragraph.find(name); at != std::string::npos; at = paragraph.find(name, at + 1)) {
    char before = at == 0 ? ' ' : paragraph[at - 1];
    char after = at + name.size() < paragraph.size() ? paragraph[at + name.size()] : ' ';
    if ((before == ' ' || before == '\n') && (after == ',' || after == ' ' || after == '\n')) return true;
  }
  return false;
}

TEST(FormatNames, HelpListsEveryFormat) {
  const std::string usage = usageText();
  const std::string inputs = formatsParagraph(usage, "-I FORMAT", "-O FORMAT");
  const std::string outputs = formatsParagraph(usage, "-O FORMAT", "-A NAME");
  for (std::string_view name : inputFormatNames()) {
    if (name.starts_with("ssa") && name.size() == 4) continue;  // shown as ssa1..ssa9
    EXPECT_TRUE(listed(inputs, name)) << "input format " << name;
  }
  for (std::string_view name : outputFormatNames()) EXPECT_TRUE(listed(outputs, name)) << "output format " << name;
}

TEST(FormatNames, AnyCase) {
  for (const char* name : {"fastq", "FQ", "Fastq", "fasta", "GB"}) {
    EXPECT_TRUE(isInputFormat(name)) << name;
    EXPECT_TRUE(isOutputFormat(name)) << name;
  }
  EXPECT_FALSE(isInputFormat("fastqq"));
  EXPECT_FALSE(isOutputFormat("fastqq"));
  EXPECT_FALSE(isInputFormat("count"));
  EXPECT_TRUE(isOutputFormat("count"));
}

TEST(RecordStream, FormatFromContentLeavesTheFirstBytesToTheReader) {
  const struct {
    const char* description;
    std::string text;
    std::string name;   // of the first record
    std::size_t length;  // of the first record
  } cases[] = {
      {"FASTA", ">s1 note\nACGT\nAC\n", "s1", 6},
      {"FASTQ", "@r1\nACGTA\n+\nIIIII\n", "r1", 5},
      {"GenBank", "LOCUS       X1 3 bp\nACCESSION   X1\nORIGIN\n        1 acg\n//\n", "X1", 3},
      {"tab", "t1\tACG\n", "t1", 3},
      {"tab whose name starts with '@'", "@t1\tACGTT\n", "@t1", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const Alphabet alphabet = alphabetNamed("ascii");
    FeatureKeyTable keys;
    CharReader in = CharReader::fromString(c.text);
    RecordStream records(in, "auto", alphabet, keys);
    Sequence record;
    ASSERT_TRUE(records.next(record));
    EXPECT_EQ(record.name.value_or(""), c.name);
    EXPECT_EQ(record.length, c.length);
  }
}

TEST(RecordStream, FormatFromContentOnAPipeFedByteByByte) {
  // As from a terminal or a slow producer: every read gives one byte.
  const std::string text = "@r1 x\nACGT\n+\nIIII\n@r2\nGG\n+\nII\n";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread feeder([&] {
    for (char c : text) {
      ASSERT_EQ(::write(fds[1], &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(fds[1]);
  });
  const Alphabet alphabet = alphabetNamed("ascii");
  FeatureKeyTable keys;
  CharReader in(fds[0]);
  RecordStream records(in, "auto", alphabet, keys);
  std::vector<std::string> names;
  for (Sequence record; records.next(record);) names.push_back(record.name.value_or(""));
  feeder.join();
  ::close(fds[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2"}));
}

}  // namespace
