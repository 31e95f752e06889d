#include "formats/plain/fastq.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

struct Expected {
  std::string name;
  std::optional<std::string> comment;
  std::string symbols;
  std::string quality;
};

struct Outcome {
  SequenceSet set;
  std::string error;
};

Outcome read(const Alphabet& alphabet, std::string_view text, FastqLines lines = FastqLines::any) {
  Outcome outcome;
  CharReader in = CharReader::fromString(text);
  FastqContext context;
  context.source = "r.fq";
  context.lines = lines;
  readFastq(outcome.set, alphabet, in, context);
  outcome.error = context.error;
  return outcome;
}

// FASTQ records: the quality line is the assignment, of the quality kind.
void expectReads(const SequenceSet& set, const std::vector<Expected>& want, const Alphabet& alphabet) {
  std::vector<ExpectedRecord> records;
  for (const Expected& r : want) records.push_back({r.name, r.symbols, r.quality, r.comment});
  expectRecords(set, records, alphabet);
  for (const Sequence& s : set.sequences) EXPECT_EQ(s.assignmentKind, AssignmentKind::quality);
}

TEST(ReadFastq, WellFormedRecords) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const char* description;
    std::string in;
    std::vector<Expected> records;
  } cases[] = {
      {"two records", "@r1 lane=2 x\nACGT\n+\nIIII\n@r2\nGG\n+r2\n#$\n",
       {{"r1", "lane=2 x", "ACGT", "IIII"}, {"r2", std::nullopt, "GG", "#$"}}},
      {"empty input", "", {}},
      {"only blank lines", "\n\r\n\n", {}},
      {"no final LF", "@r\nAC\n+\nII", {{"r", std::nullopt, "AC", "II"}}},
      {"CR LF line ends", "@r c\r\nAC\r\n+\r\nI#\r\n", {{"r", "c", "AC", "I#"}}},
      {"CR LF and no final LF", "@r\r\nAC\r\n+\r\nI#", {{"r", std::nullopt, "AC", "I#"}}},
      {"blank lines after the last record", "@r\nA\n+\nI\n\n\n\r\n", {{"r", std::nullopt, "A", "I"}}},
      {"blank lines between records", "@a\nA\n+\nI\n\n@b\nC\n+\nJ\n",
       {{"a", std::nullopt, "A", "I"}, {"b", std::nullopt, "C", "J"}}},
      {"'@' begins a quality line", "@r\nACG\n+\n@II\n@s\nT\n+\n@\n",
       {{"r", std::nullopt, "ACG", "@II"}, {"s", std::nullopt, "T", "@"}}},
      {"quality that is all '@' and '+'", "@r\nAC\n+\n@+\n", {{"r", std::nullopt, "AC", "@+"}}},
      {"sequence and quality over several lines", "@r\nAC\nGT\n+\nII\n@I\n",
       {{"r", std::nullopt, "ACGT", "II@I"}}},
      {"quality characters that reverse complement must not mirror", "@r\nACGTACGT\n+\n()<>[]{}\n",
       {{"r", std::nullopt, "ACGTACGT", "()<>[]{}"}}},
      {"empty sequence", "@e\n\n+\n\n@f\nA\n+\nI\n",
       {{"e", std::nullopt, "", ""}, {"f", std::nullopt, "A", "I"}}},
      {"empty sequence without its lines", "@e\n+\n", {{"e", std::nullopt, "", ""}}},
      {"blanks after the name only", "@r \t\nA\n+\nI\n", {{"r", std::nullopt, "A", "I"}}},
      {"comment keeps TABs and trailing blanks", "@r\tx\ty \nA\n+\nI\n", {{"r", "x\ty ", "A", "I"}}},
      {"empty name", "@ c\nA\n+\nI\n", {{"", "c", "A", "I"}}},
      {"lower case through the alphabet", "@r\nacgn\n+\nIIII\n", {{"r", std::nullopt, "ACGN", "IIII"}}},
      {"the '+' line repeats the title", "@r c\nAC\n+r c\nII\n", {{"r", "c", "AC", "II"}}},
      {"the '+' line repeats the name alone", "@r c\nAC\n+r\nII\n", {{"r", "c", "AC", "II"}}},
      {"the '+' line repeats the title, CR LF", "@r\r\nAC\r\n+r\r\nII\r\n", {{"r", std::nullopt, "AC", "II"}}},
      {"quality from '!' to '~'", "@r\nACGT\n+\n!~+@\n", {{"r", std::nullopt, "ACGT", "!~+@"}}},
      // Records that look like the common kind but for one byte, read line by line.
      {"the '+' line repeats the name before a TAB", "@r\tc\nAC\n+r\nII\n", {{"r", "c", "AC", "II"}}},
      {"the '+' line repeats the title with a CR after it", "@r c\nAC\n+r c\r\nII\n", {{"r", "c", "AC", "II"}}},
      {"a CR inside the header", "@r\rc x\nA\n+\nI\n", {{"r", "c x", "A", "I"}}},
      {"a CR at the end of the sequence line only", "@r\nAC\r\n+\nII\n", {{"r", std::nullopt, "AC", "II"}}},
      {"a quality line with its CR", "@r\nAC\n+\nII\r\n@s\nG\n+\nI\n",
       {{"r", std::nullopt, "AC", "II"}, {"s", std::nullopt, "G", "I"}}},
      {"a long read", "@r\n" + std::string(300, 'G') + "\n+\n" + std::string(300, '5') + "\n",
       {{"r", std::nullopt, std::string(300, 'G'), std::string(300, '5')}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Outcome outcome = read(dna2, c.in);
    EXPECT_EQ(outcome.error, "");
    expectReads(outcome.set, c.records, dna2);
  }
}

TEST(ReadFastq, MalformedRecordsEndTheInputWithOneMessage) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* description;
    std::string in;
    std::size_t recordsBefore;
    std::string error;
  } cases[] = {
      {"quality one short, then the next header", "@r1\nACGT\n+\nIII\n@r2\nAC\n+\nII\n", 0,
       "r.fq line 4: quality of 'r1' has 3 characters, sequence has 4"},
      {"quality one long", "@a\nA\n+\nI\n@r1\nACGT\n+\nIIIII\n", 1,
       "r.fq line 8: quality of 'r1' has 5 characters, sequence has 4"},
      {"a long first quality line beginning with '@'", "@r1\nAC\n+\n@II\n", 0,
       "r.fq line 4: quality of 'r1' has 3 characters, sequence has 2"},
      {"quality one short at the end", "@r1\nACGT\n+\nIII\n", 0,
       "r.fq line 4: quality of 'r1' has 3 characters, sequence has 4"},
      {"quality short, blank lines, end", "@r1\nACGT\n+\nIII\n\n\n", 0,
       "r.fq line 4: quality of 'r1' has 3 characters, sequence has 4"},
      {"the input ends after the '+' line", "@r1\nACGT\n+\n", 0,
       "r.fq line 3: quality of 'r1' has 0 characters, sequence has 4"},
      {"the input ends inside the sequence", "@a\nA\n+\nI\n@r1\nACGT\n", 1,
       "r.fq line 6: the input ends inside record 'r1'"},
      {"the input ends after the header", "@r1 c", 0, "r.fq line 1: the input ends inside record 'r1'"},
      {"no '+' line before the next header", "@r1\nACGT\n@r2\nAC\n+\nII\n", 0,
       "r.fq line 3: record 'r1' has no '+' line"},
      {"no '@' at the start", "r1\nACGT\n+\nIIII\n", 0,
       "r.fq line 1: a record must begin with a header line starting with '@'"},
      {"FASTA given as FASTQ", ">r1\nACGT\n", 0,
       "r.fq line 1: a record must begin with a header line starting with '@'"},
      {"stray line between records", "@a\nA\n+\nI\nX\n@b\nA\n+\nI\n", 1,
       "r.fq line 5: a record must begin with a header line starting with '@'"},
      {"CR LF counts one line", "@a\r\nA\r\n+\r\nI\r\n@r1\r\nAC\r\n+\r\nIII\r\n", 1,
       "r.fq line 8: quality of 'r1' has 3 characters, sequence has 2"},
      {"the '+' line names another record", "@a\nA\n+\nI\n@r1\nAC\n+r2\nII\n", 1,
       "r.fq line 7: the '+' line of 'r1' repeats another title, 'r2'"},
      {"the '+' line repeats the name and another comment", "@r1 c\nAC\n+r1 d\nII\n", 0,
       "r.fq line 3: the '+' line of 'r1' repeats another title, 'r1 d'"},
      {"a blank inside the sequence", "@r1\nAC GT\n+\nIIII\n", 0,
       "r.fq line 2: sequence of 'r1' holds a blank at column 3"},
      {"a TAB at the end of a later sequence line", "@r1\nAC\nGT\t\n+\nIIII\n", 0,
       "r.fq line 3: sequence of 'r1' holds a TAB at column 3"},
      {"two blanks, the second the last byte of the input",
       "@r1\nACGT\n+\nIIII\n@r2\nA C ", 1, "r.fq line 6: sequence of 'r2' holds a blank at column 2"},
      {"a blank in the quality", "@r1\nACGT\n+\nII I\n", 0,
       "r.fq line 4: quality of 'r1' holds byte 0x20 at column 3, outside '!' to '~'"},
      {"a TAB in the quality", "@r1\nACGT\n+\nIII\t\n", 0,
       "r.fq line 4: quality of 'r1' holds byte 0x09 at column 4, outside '!' to '~'"},
      {"NUL in a second quality line", std::string("@r1\nACGT\n+\nII\nI\0\n", 17), 0,
       "r.fq line 5: quality of 'r1' holds byte 0x00 at column 2, outside '!' to '~'"},
      {"DEL in the quality", "@r1\nA\n+\n\x7f\n", 0,
       "r.fq line 4: quality of 'r1' holds byte 0x7F at column 1, outside '!' to '~'"},
      {"a byte above '~' in the quality", "@r1\nA\n+\n\xe9\n", 0,
       "r.fq line 4: quality of 'r1' holds byte 0xE9 at column 1, outside '!' to '~'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Outcome outcome = read(ascii, c.in);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.set.sequences.size(), c.recordsBefore);
  }
}

// A file split by --shard must hold one sequence line and one quality line
// per record: only there does a shard border fall where a record starts.
TEST(ReadFastq, OneLineEachRefusesWrappedRecords) {
  const Alphabet ascii = alphabetNamed("ascii");
  const struct {
    const char* description;
    std::string in;
    std::size_t records;
    std::string error;
  } cases[] = {
      {"one line each", "@a\nAC\n+\nII\n@b\nG\n+b\nI\n", 2, ""},
      {"empty records", "@e\n\n+\n\n@f\n+\n@g\nA\n+\nI\n", 3, ""},
      {"a second sequence line", "@a\nA\n+\nI\n@r1\nAC\nGT\n+\nIIII\n", 1,
       "r.fq line 7: record 'r1' has a second sequence line; --shard splits only FASTQ of one "
       "sequence line and one quality line per record"},
      {"a second quality line", "@r1\nACGT\n+\n@I\n+I\n", 0,
       "r.fq line 5: record 'r1' has a second quality line; --shard splits only FASTQ of one "
       "sequence line and one quality line per record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Outcome outcome = read(ascii, c.in, FastqLines::oneEach);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.set.sequences.size(), c.records);
  }
}

TEST(ReadFastq, RecordByRecordStopsAtTheFault) {
  const Alphabet ascii = alphabetNamed("ascii");
  CharReader in = CharReader::fromString("@a\nA\n+\nI\n@b\nAC\n+\nI\n");
  FastqContext context;
  context.source = "-";
  Sequence record;
  ASSERT_TRUE(readFastq(record, ascii, in, context));
  EXPECT_EQ(record.name, "a");
  EXPECT_FALSE(readFastq(record, ascii, in, context));
  EXPECT_EQ(context.error, "- line 8: quality of 'b' has 1 characters, sequence has 2");
}

TEST(ReadFastq, ARecordReadIntoAnOldOneKeepsNothingOfIt) {
  const Alphabet ascii = alphabetNamed("ascii");
  Sequence record;
  record.name = "old";
  record.comment = "old comment";
  record.features.emplace();
  record.origin.emplace();
  record.codes.assign(100, 'X');
  record.length = 100;
  Sequence piece = record;  // shares the codes
  CharReader in = CharReader::fromString("@n\nAC\n+\nII\n");
  FastqContext context;
  ASSERT_TRUE(readFastq(record, ascii, in, context));
  EXPECT_EQ(record.name, "n");
  EXPECT_FALSE(record.comment);
  EXPECT_FALSE(record.features);
  EXPECT_FALSE(record.origin);
  EXPECT_EQ(symbolsOf(record), "AC");
  EXPECT_EQ(piece.codes.size(), 100u);
  EXPECT_EQ(piece.codes[99], 'X');
}

// Lines that run across the reader's buffer refills: a file read through a
// descriptor, not a string held whole.
TEST(ReadFastq, LinesAcrossBufferBoundaries) {
  const Alphabet ascii = alphabetNamed("ascii");
  std::string text;
  std::vector<Expected> want;
  for (int i = 0; i < 3000; ++i) {
    std::string symbols(1 + (i * 37) % 400, "ACGT"[i % 4]);
    std::string quality(symbols.size(), "!@+(J"[i % 5]);
    std::string name = "r" + std::to_string(i);
    text += "@" + name + " c" + std::to_string(i) + "\r\n" + symbols + "\r\n+\r\n" + quality + "\r\n";
    want.push_back({name, "c" + std::to_string(i), symbols, quality});
  }
  const std::string big(1 << 20, 'G');  // a 1 MB read
  const std::string bigQuality(1 << 20, '5');
  text += "@big\n" + big + "\n+\n" + bigQuality;
  want.push_back({"big", std::nullopt, big, bigQuality});

  FastqContext context;
  SequenceSet set;
  ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) { EXPECT_TRUE(readFastq(set, ascii, in, context)); }));
  EXPECT_EQ(context.error, "");
  EXPECT_EQ(context.line, 3000u * 4 + 4);
  expectReads(set, want, ascii);
}

// A record with its fields in the order of its FASTQ lines.
Sequence record(const Alphabet& alphabet, std::optional<std::string> name, std::optional<std::string> comment,
                std::string_view symbols, std::optional<std::string> assignment) {
  return makeRecord(alphabet, std::move(name), symbols, std::move(assignment), std::move(comment));
}

TEST(WriteFastq, Records) {
  const Alphabet dna2 = alphabetNamed("dna2");
  const struct {
    const char* description;
    Sequence in;
    std::string out;
  } cases[] = {
      {"name, comment, quality", record(dna2, "r1", "lane=2", "ACGT", "#5@J"), "@r1 lane=2\nACGT\n+\n#5@J\n"},
      {"no comment", record(dna2, "r1", std::nullopt, "AC", "II"), "@r1\nAC\n+\nII\n"},
      {"an empty comment writes no blank", record(dna2, "r1", "", "AC", "II"), "@r1\nAC\n+\nII\n"},
      {"no assignment: Phred 40 everywhere", record(dna2, "f", std::nullopt, "ACG", std::nullopt),
       "@f\nACG\n+\nIII\n"},
      {"blanks in the name", record(dna2, "a b\tc\nd\re", std::nullopt, "A", "I"), "@a_b_c_de\nA\n+\nI\n"},
      {"line ends in the comment", record(dna2, "a", "x\ny\rz", "A", "I"), "@a x y z\nA\n+\nI\n"},
      {"line ends past a comment's first 16 bytes", record(dna2, "a", "0123456789abcdefg\r\nh\n", "A", "I"),
       "@a 0123456789abcdefg  h \nA\n+\nI\n"},
      {"no name", record(dna2, std::nullopt, std::nullopt, "A", "I"), "@\nA\n+\nI\n"},
      {"no positions", record(dna2, "e", std::nullopt, "", std::nullopt), "@e\n\n+\n\n"},
      {"a painted track is written as it stands", record(dna2, "g", std::nullopt, "ACGT", "EEii"),
       "@g\nACGT\n+\nEEii\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    CharWriter out;
    writeFastq(c.in, out);
    EXPECT_EQ(out.text(), c.out);
  }
}

TEST(WriteFastq, SequenceAndQualityKeepOneLength) {
  const Alphabet dna2 = alphabetNamed("dna2");
  Sequence s = record(dna2, "x", std::nullopt, "ACGT", "II");  // an assignment too short
  CharWriter out;
  writeFastq(s, out);
  EXPECT_EQ(out.text(), "@x\nACGT\n+\nIIII\n");
  s.length = 10;  // more positions claimed than there are codes
  CharWriter out2;
  writeFastq(s, out2);
  EXPECT_EQ(out2.text(), "@x\nACGT\n+\nIIII\n");
}

TEST(Fastq, CanonicalFilesComeBackByteForByte) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string text =
      "@r1 lane=2 tile=1102\nACGTN\n+\nII@#(\n@r2\nacgt\n+\n)<>[\n@r3 x\n\n+\n\n";
  Outcome outcome = read(ascii, text);
  ASSERT_EQ(outcome.error, "");
  CharWriter out;
  writeFastq(outcome.set, out);
  EXPECT_EQ(out.text(), text);
}

}  // namespace
