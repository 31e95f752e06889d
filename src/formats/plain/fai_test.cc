/*
 * Tests the code that makes and reads FASTA and FASTQ index text. The builder tests run sequence
 * text through indexOf(), which feeds a FaiBuilder piece by piece, and compare the formatted index
 * or the error. The other tests start from index text and check parsing it, finding names in the
 * parsed index, and scanning the raw text for wanted lines, where scanned() turns the lines found
 * into a short string. Expected offsets are byte counts of the literal inputs, so a change to an
 * input means working out its columns again.
 */
#include "formats/plain/fai.h"

#include <gtest/gtest.h>

namespace {

// Builds the index of text fed in pieces of step bytes (0: at once).
std::optional<FaiIndex> indexOf(std::string_view text, std::size_t step, std::optional<FaiError>* error) {
  FaiBuilder builder;
  // One more than the size, so a single round takes the whole text; a step left at 0 would never
  // move `at` on. Empty text makes no round, so the builder then sees finish() without a feed().
  if (step == 0) step = text.size() + 1;
  // The last piece is cut to what is left: 11 bytes in steps of 3 go in as 3, 3, 3 and 2.
  for (std::size_t at = 0; at < text.size(); at += step)
    builder.feed(std::span<const char>(text.data() + at, std::min(step, text.size() - at)));
  // The error is read only after finish(), since some refusals, such as that of an empty input,
  // can't be known before the input has ended.
  auto index = builder.finish();
  *error = builder.error();
  return index;
}

// Expected indexes are those samtools faidx 1.16 writes for the same bytes.
TEST(FaiBuilder, IndexesAsSamtoolsDoes) {
  const struct {
    const char* what;
    std::string_view in;
    // The columns are name, letters, offset of the first letter, letters per line and bytes per
    // line with the line end; FASTQ adds the offset of the qualities. In ">a\nACGT\nAC\n" the
    // header takes bytes 0 to 2, so the sequence starts at 3, with 6 letters in all, 4 to a line
    // of 5 bytes.
    std::string_view fai;
  } cases[] = {
      {"last line short", ">a\nACGT\nAC\n", "a\t6\t3\t4\t5\n"},
      {"no final line end", ">a\nACG", "a\t3\t3\t3\t4\n"},
      {"name after blanks, comment dropped", "> x y\nAC\n", "x\t2\t6\t2\t3\n"},
      {"empty record between others left out", ">a\n\n\n>b\nA\n", "b\t1\t8\t1\t2\n"},
      {"empty record, then a comment", ">a\n>b desc\nACGT\nAC\n\n>c\nAAA\n", "b\t6\t11\t4\t5\nc\t3\t23\t3\t4\n"},
      {"CRLF: the width counts the CR", ">a x\r\nACGT\r\nAC\r\n", "a\t6\t6\t4\t6\n"},
      {"blank CRLF line before the first header", "\r\n>a\nAC\n", "a\t2\t5\t2\t3\n"},
      {"blank inside a line is not a letter", ">a\nA C\nAC\n", "a\t4\t3\t2\t4\n"},
      {"FASTQ, wrapped", "@r1\nACGT\n+\nIIII\n@r2\nAC\nGT\n+\nII\nII\n",
       "r1\t4\t4\t4\t5\t11\nr2\t4\t20\t2\t3\t28\n"},
      {"FASTQ, quality starting with @", "@r\nAC\n+r\nII\n@s\nA\n+\n@\n", "r\t2\t3\t2\t3\t9\ns\t1\t15\t1\t2\t19\n"},
  };
  for (const auto& c : cases) {
    // The index must not depend on where the pieces are cut. Step 1 parts every pair of bytes, a
    // CR from its LF included; step 3 puts the cuts at other places in headers and lines.
    for (std::size_t step : {0, 1, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(step));
      std::optional<FaiError> error;
      auto index = indexOf(c.in, step, &error);
      ASSERT_TRUE(index.has_value()) << (error ? error->message : "");
      EXPECT_EQ(formatFai(*index), c.fai);
    }
  }
}

TEST(FaiBuilder, RefusesWhatSamtoolsRefusesAndRepeatedNames) {
  const struct {
    const char* what;
    std::string_view in;
    std::uint64_t line;
    std::string_view message;
  } cases[] = {
      {"empty file", "", 0, "no record to index"},
      {"last record empty", ">a\nACGT\n>b\n", 3, "the last record 'b' has no sequence"},
      {"header at the end", ">a\nAC\n>b", 3, "the last record 'b' has no sequence"},
      {"a longer line", ">a\nAC\nACGT\nA\n", 3, "a line longer than the first of record 'a'"},
      {"after a shorter line", ">a\nACGT\nAC\nACGT\n", 4, "a sequence line after a shorter or blank one in record 'a'"},
      {"after a blank line", ">a\nAC\n\nAC\n", 4, "a sequence line after a shorter or blank one in record 'a'"},
      {"text before the first header", "x\n>a\nAC\n", 1, "unexpected 'x' where a header line should start"},
      {"too few qualities", "@r\nACGT\n+\nIII\n", 4, "a quality line shorter than the sequence lines of record 'r'"},
      {"FASTQ header in FASTA", ">a\nAC\n\n@b\nAC\n+\nII\n", 4, "a '@' header in a FASTA file"},
      {"repeated name", ">a\nACGT\n>a\nAC\n", 3, "record name 'a' repeats"},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(step));
      std::optional<FaiError> error;
      EXPECT_FALSE(indexOf(c.in, step, &error).has_value());
      // A refusal must come with its reason, and the checks below read the error, so the test
      // stops here without one.
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->line, c.line);
      // Only the start is compared, so a message may go on after the expected words; one that is
      // shorter than them fails.
      EXPECT_EQ(error->message.substr(0, c.message.size()), c.message);
    }
  }
}

TEST(ParseFai, ReadsWhatFormatFaiWritesAndRefusesDamage) {
  const std::string fasta = "a\t6\t3\t4\t5\nb c\t10\t20\t60\t61\n";
  auto index = parseFai(fasta, FaiKind::fasta);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(formatFai(*index), fasta);
  // Only a TAB ends a name, so a blank stays part of it.
  EXPECT_EQ(index->entries[1].name, "b c");
  const std::string fastq = "r1\t4\t4\t4\t5\t11\n";
  auto q = parseFai(fastq, FaiKind::fastq);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(formatFai(*q), fastq);
  // In turn: a column too few, a column too many, a column that is no number, a name that repeats,
  // and a number beyond 32 bits.
  for (std::string_view bad : {"a\t6\t3\t4\n", "a\t6\t3\t4\t5\t1\n", "a\t6\tx\t4\t5\n",
                               "a\t6\t3\t4\t5\na\t1\t2\t3\t4\n", "a\t6\t3\t4\t99999999999\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseFai(bad, FaiKind::fasta).has_value());
  }
  // The kind fixes the number of columns: the five of a FASTA line are one short for FASTQ.
  EXPECT_FALSE(parseFai(fasta, FaiKind::fastq).has_value());
  // samtools indexes a header of '>' alone under the empty name.
  EXPECT_TRUE(parseFai("\t6\t3\t4\t5\n", FaiKind::fasta).has_value());
}

TEST(FaiNames, FindsEveryNameOfALargeIndexAndNoOther) {
  std::string text;
  // Line i holds the name "read" + i, so the entry expected for a name is its own number; the
  // empty name added next gets entry 5000.
  for (int i = 0; i < 5000; ++i) text += "read" + std::to_string(i) + "\t150\t" + std::to_string(i * 200) + "\t150\t151\n";
  text += "\t6\t3\t4\t5\n";  // the empty name
  FaiNames names;
  auto index = parseFai(text, FaiKind::fasta, &names);
  ASSERT_TRUE(index.has_value());
  const struct {
    const char* what;
    std::string name;
    std::optional<std::size_t> entry;
  } cases[] = {
      {"the first", "read0", 0},
      {"one in the middle", "read2500", 2500},
      {"the last but one", "read4999", 4999},
      {"the empty name", "", 5000},
      {"a prefix of names", "read", std::nullopt},
      {"a name with more after it", "read49990", std::nullopt},
      {"a name of another case", "READ1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names.find(*index, c.name), c.entry);
  }
  // With a second "read17" a name no longer stands for one entry, so no lookup can be made.
  FaiIndex repeated = *index;
  repeated.entries.push_back(repeated.entries[17]);
  EXPECT_FALSE(FaiNames::of(repeated).has_value());
  // Names made from no index find nothing, even when the index passed in holds the name.
  EXPECT_EQ(FaiNames{}.find(*index, "read0"), std::nullopt);
}

}  // namespace

namespace {

// The names of the lines scanFai() finds, as "name@line" (1-based lines).
std::string scanned(std::string_view text, const std::vector<std::string_view>& names, unsigned threads) {
  std::string out;
  for (const FaiLine& line : scanFai(text, names, threads)) {
    std::size_t number = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + line.start, '\n'));
    if (!out.empty()) out += ' ';
    // `line.name` is a place in `names`, not the number of an entry in the index.
    out += std::string(names[line.name]) + "@" + std::to_string(number);
    // The line before is the one that ends just before it.
    if (number == 1) {
      EXPECT_EQ(line.previous, FaiLine::kNoLine);
    } else {
      EXPECT_LT(line.previous, line.start);
      // EXPECT_LT does not stop the test, and a `previous` past the start would make the length
      // below wrap around.
      if (line.previous < line.start) {
        // The first LF from `previous` on must be the last byte before this line; an earlier one
        // would mean that `previous` lies more than one line back. Blank lines count: in
        // "\n\na..." the line at 2 has its previous line at 1.
        EXPECT_EQ(text.substr(line.previous, line.start - line.previous).find('\n'), line.start - line.previous - 1);
      }
    }
  }
  return out;
}

TEST(ScanFai, FindsTheLinesOfTheNamesAndNoOther) {
  const std::string fai = "chr1\t10\t6\t60\t61\nchr10\t5\t22\t60\t61\nchr\t3\t33\t60\t61\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string_view> names;
    // In the order of the text, whatever the order of `names`.
    std::string found;
  } cases[] = {
      {"a name that is a prefix of another", fai, {"chr1"}, "chr1@1"},
      {"a name that is a prefix of all others", fai, {"chr"}, "chr@3"},
      {"a name longer than the one on the line", fai, {"chr100"}, ""},
      {"names not in the index", fai, {"chr2", "x", ""}, ""},
      {"every name, in the order of the index", fai, {"chr", "chr10", "chr1"}, "chr1@1 chr10@2 chr@3"},
      {"a name asked for twice is found once", fai, {"chr10", "chr10"}, "chr10@2"},
      {"the last line without its line end", "a\t1\t3\t1\t2\nb\t1\t7\t1\t2", {"b"}, "b@2"},
      {"the last line, the name only", "a\t1\t3\t1\t2\nb\t", {"b"}, "b@2"},
      {"a repeated name is found on both lines", "a\t1\t3\t1\t2\nb\t1\t7\t1\t2\na\t1\t11\t1\t2\n", {"a"}, "a@1 a@3"},
      {"CRLF line ends: the name ends at the TAB",
       "a\t1\t3\t1\t2\r\nb\t1\t7\t1\t2\r\n", {"b"}, "b@2"},
      {"a line without a TAB has no name", "a\nb\t1\t3\t1\t2\n", {"a", "b"}, "b@2"},
      {"a name with a blank", "b c\t1\t3\t1\t2\nb\t1\t7\t1\t2\n", {"b"}, "b@2"},
      {"the empty name", "a\t1\t3\t1\t2\n\t1\t7\t1\t2\n", {""}, "@2"},
      {"blank lines are passed by", "\n\na\t1\t3\t1\t2\n\n", {"a"}, "a@3"},
      {"an empty text", "", {"a"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scanned(c.text, c.names, 1), c.found);
  }
}

// The lines are looked up in batches: what one finds does not depend on
// where a line falls in its batch, nor on the lines beside it.
TEST(ScanFai, FindsLinesWhereverTheyFallInABatch) {
  const struct {
    const char* what;
    int lines;
    int every;       // every so many lines is wanted, from the first
    int untabbed;    // every so many lines has no TAB (0: none)
  } cases[] = {
      {"one batch less a line", 31, 1, 0},
      {"one batch", 32, 1, 0},
      {"one batch and a line", 33, 1, 0},
      {"lines 0, 31, 62, ...: the last of a batch and on", 200, 31, 0},
      {"lines 0, 32, 64, ...: the first of each batch", 200, 32, 0},
      {"lines 0, 33, 66, ...", 200, 33, 0},
      {"every third wanted, every fifth without a TAB", 100, 3, 5},
      {"every line wanted, every other without a TAB", 97, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    std::vector<std::string> wanted;
    std::string expected;
    for (int i = 0; i < c.lines; ++i) {
      const std::string name = "r" + std::to_string(i);
      const bool tabbed = c.untabbed == 0 || i % c.untabbed != 0;
      text += tabbed ? name + "\t150\t" + std::to_string(i * 200) + "\t150\t151\n" : name + "\n";
      if (i % c.every != 0) continue;
      wanted.push_back(name);
      // A line without a TAB has no name, so it is asked for but not expected: with every third
      // wanted and every fifth untabbed, r0, r15 and r30 are left out and "r3@4" comes first.
      if (!tabbed) continue;
      if (!expected.empty()) expected += ' ';
      expected += name + "@" + std::to_string(i + 1);
    }
    // Made once `wanted` is complete: the views point into its strings, which a later push_back
    // could move.
    const std::vector<std::string_view> names(wanted.begin(), wanted.end());
    EXPECT_EQ(scanned(text, names, 1), expected);
  }
}

TEST(ScanFai, ThreadsFindWhatOneFinds) {
  // More than 8 MiB: four parts, whose borders fall inside lines.
  std::string text;
  std::vector<std::string> wanted;
  for (int i = 0; text.size() < (9u << 20); ++i) {
    const std::string name = "read" + std::to_string(i);
    text += name + "\t150\t" + std::to_string(i * 200) + "\t150\t151\n";
    if (i % 97 == 0) wanted.push_back(name);
  }
  wanted.push_back("read");  // a prefix of every name
  std::vector<std::string_view> names(wanted.begin(), wanted.end());
  const std::vector<FaiLine> one = scanFai(text, names, 1);
  // Every name but "read" is found, once each, which also keeps the comparisons below from passing
  // on empty results.
  ASSERT_EQ(one.size(), wanted.size() - 1);
  for (unsigned threads : {2u, 3u, 4u}) {
    SCOPED_TRACE(threads);
    const std::vector<FaiLine> many = scanFai(text, names, threads);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(many[i].start, one[i].start);
      // The line before may lie across the border of a part, so it is compared as well as the
      // start.
      EXPECT_EQ(many[i].previous, one[i].previous);
      EXPECT_EQ(many[i].name, one[i].name);
    }
  }
}

TEST(ParseFaiLine, ReadsALineAsParseFaiDoes) {
  EXPECT_EQ(parseFaiLine("a b\t6\t3\t4\t5", FaiKind::fasta)->name, "a b");
  EXPECT_EQ(parseFaiLine("r\t4\t4\t4\t5\t11", FaiKind::fastq)->qualOffset, 11u);
  // The line is passed without its line end: a CR left on it spoils the last number.
  for (std::string_view bad : {"a\t6\t3\t4\t5\r", "a\t6\t3\t4", "a", "a\t6\t3\t4\t5\t1", "a\t6\t3\t4\t99999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseFaiLine(bad, FaiKind::fasta).has_value());
  }
}

}  // namespace
