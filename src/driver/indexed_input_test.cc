/*
 * Tests IndexedInput against small files written to a temporary folder, with the text itself as
 * the reference. The usual path is to write a FASTA or FASTQ text, write the .fai that FaiBuilder
 * makes from it (or an altered one), open the input, and compare ranges, bytes, letters or codes
 * with what the text holds. The data file has to be written before its index, because an index
 * older than its file is refused. Tests of refusals keep an index and change the file, or the
 * reverse, and several also compare the warning on stderr.
 */
#include "driver/indexed_input.h"

#include "core/alphabet.h"
#include "core/gzi.h"
#include "core/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A folder of its own per test, removed at the end.
struct Folder {
  // Filled by the constructor and removed with its contents by the destructor. In the tests the
  // folder is declared before the input, so the input is destroyed first and the files outlive it.
  std::string path;
  Folder() {
    // mkdtemp() replaces the six X's in place, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/seqcut_indexed_XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf " + path).c_str()); }
  std::string write(const std::string& name, const std::string& text) const {
    // Binary mode keeps CR and LF bytes exactly as given, which the offsets in the index depend
    // on. A file already there under that name is replaced.
    std::string file = path + "/" + name;
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return file;
  }
};

// Feeds the whole text at once and formats the result as .fai lines. The result of finish() is
// dereferenced without a check, so the text must be one the builder can index.
std::string faiOf(const std::string& text) {
  FaiBuilder builder;
  builder.feed(std::span<const char>(text.data(), text.size()));
  return formatFai(*builder.finish());
}

// Sets a file's modification time `seconds` into the past.
void age(const std::string& file, int seconds) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  // utimensat() takes the access time first and the modification time second. The access time is
  // passed back as it was, and the next line moves the modification time alone.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec -= seconds;
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// 41 bytes. Record one has 12 letters in lines of 5 starting at byte 11, after the 11 bytes of its
// header line. Record two has 8 letters starting at byte 31, so the index reads "one 12 11 5 6"
// and "two 8 31 5 6".
const std::string kFasta = ">one first\nACGTA\nCGTAC\nGT\n>two\nTTTTT\nAAA\n";

// Runs the same checks with one-byte and two-byte line ends. The letters expected are the same for
// both, while the offsets and line widths in the index differ.
TEST(IndexedInput, ReadsLettersAcrossLineEndsAndWholeRecords) {
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    std::string text = kFasta;
    if (crlf) {
      std::string converted;
      for (char c : text) {
        // Puts a CR before each LF. This has to happen before the index is made below, since a
        // full line of record one then takes 7 bytes instead of 6.
        if (c == '\n') converted += '\r';
        converted += c;
      }
      text = converted;
    }
    Folder folder;
    const std::string file = folder.write("x.fa", text);
    folder.write("x.fa.fai", faiOf(text));
    auto input = IndexedInput::open(file);
    ASSERT_NE(input, nullptr);
    auto one = input->find("one");
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(input->matches(*one));
    EXPECT_TRUE(input->matches(*input->find("two")));
    // Stretches chosen around the line ends after letters 4 and 9. With LF, [3, 7) takes bytes 14
    // and 15, skips the line end at 16, then takes 17 and 18, giving TACG. [5, 10) is exactly the
    // second line, and [2, 2) must succeed with nothing.
    const struct {
      std::uint64_t from, to;
      const char* letters;
    } cases[] = {{0, 12, "ACGTACGTACGT"}, {3, 7, "TACG"}, {4, 5, "A"}, {5, 10, "CGTAC"}, {9, 12, "CGT"}, {2, 2, ""}};
    for (const auto& c : cases) {
      std::string out;
      EXPECT_TRUE(input->letters(*one, c.from, c.to, out));
      EXPECT_EQ(out, c.letters) << c.from << "-" << c.to;
    }
    std::string out;
    // Record one has 12 letters, so a stretch ending at 13 must be refused and not run on into the
    // next header.
    EXPECT_FALSE(input->letters(*one, 5, 13, out)) << "past the end";
    ASSERT_TRUE(input->recordBytes(*input->find("two"), out));
    EXPECT_EQ(out, crlf ? ">two\r\nTTTTT\r\nAAA\r\n" : ">two\nTTTTT\nAAA\n");
    EXPECT_FALSE(input->find("three").has_value());
  }
}

TEST(IndexedInput, LettersRefuseBytesThatAreNoLetters) {
  // The file edited after it was indexed, its index kept: record one's
  // letters ACGTACGTACGT in lines of 5 at bytes 11, 17 and 23.
  const std::string fai = faiOf(kFasta);
  // The edits keep the file at 41 bytes, so open() still accepts it and the refusal has to come
  // from letters(). In "a line end moved", letter 4 should be at byte 15, where the LF now is. In
  // "the blank outside the stretch", [0, 7) stops at byte 18, just before the blank at 19, so it
  // still reads.
  const struct {
    const char* what;
    std::string file;
    std::uint64_t from, to;
    bool ok;
  } cases[] = {
      {"the file as indexed", kFasta, 0, 12, true},
      {"a blank inside a line", ">one first\nACGTA\nCG AC\nGT\n>two\nTTTTT\nAAA\n", 0, 12, false},
      {"the blank outside the stretch", ">one first\nACGTA\nCG AC\nGT\n>two\nTTTTT\nAAA\n", 0, 7, true},
      {"a '>' inside a line", ">one first\nACGTA\nCGT>C\nGT\n>two\nTTTTT\nAAA\n", 6, 10, false},
      {"a byte above 0x7E", ">one first\nACGTA\nCGTA\x80\nGT\n>two\nTTTTT\nAAA\n", 9, 10, false},
      {"a line end moved", ">one first\nACGT\nACGTAC\nGT\n>two\nTTTTT\nAAA\n", 3, 6, false},
      {"a line end in place of a letter", ">one first\nACGTA\nCG\nAC\nGT\n>two\nTTTTT\nAAA\n", 5, 10, false},
      {"a CR where an LF belongs", ">one first\nACGTA\rCGTAC\nGT\n>two\nTTTTT\nAAA\n", 4, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string file = folder.write("x.fa", c.file);
    folder.write("x.fa.fai", fai);
    auto input = IndexedInput::open(file);
    ASSERT_NE(input, nullptr);
    std::string out;
    EXPECT_EQ(input->letters(0, c.from, c.to, out), c.ok);
    if (c.ok) {
      // In the cases that succeed, the edit lies outside the stretch, so the letters are still
      // those of the original sequence.
      EXPECT_EQ(out, std::string("ACGTACGTACGT").substr(c.from, c.to - c.from));
    }
  }
}

// Uses letters() as the reference: encodeLetters() must accept and refuse the same stretches, and
// its codes must equal what encodeBytes() gives for the letters read.
TEST(IndexedInput, EncodeLettersCodesWhatLettersReads) {
  // Record one's letters ACGTACGTACGT in lines of 5; in lower case, with an
  // unknown letter, with CR LF line ends, and bytes that are no letters.
  const Alphabet dna = alphabetNamed("dna2");
  const struct {
    const char* what;
    std::string file;
    std::uint64_t from, to;
    bool planned;  // the letters' bytes in a plan of their own, else read apart
  } cases[] = {
      {"the whole sequence, planned", kFasta, 0, 12, true},
      {"the whole sequence, read apart", kFasta, 0, 12, false},
      {"inside one line", kFasta, 6, 9, true},
      {"from a line's end to the next line's start", kFasta, 4, 6, true},
      {"the last letter", kFasta, 11, 12, false},
      {"nothing", kFasta, 3, 3, true},
      {"lower case and an unknown letter", ">one first\nacgta\ncXtac\ngt\n>two\nTTTTT\nAAA\n", 0, 12, true},
      {"CR LF line ends", ">one first\r\nACGTA\r\nCGTAC\r\nGT\r\n>two\r\nTTTTT\r\nAAA\r\n", 2, 12, true},
      {"a blank inside a line", ">one first\nACGTA\nCG AC\nGT\n>two\nTTTTT\nAAA\n", 0, 12, true},
      {"a line end moved", ">one first\nACGT\nACGTAC\nGT\n>two\nTTTTT\nAAA\n", 3, 6, false},
      {"a CR where an LF belongs", ">one first\nACGTA\rCGTAC\nGT\n>two\nTTTTT\nAAA\n", 4, 6, true},
      {"past the record's end", kFasta, 5, 13, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string file = folder.write("x.fa", c.file);
    // The file as indexed, or edited since (its layout kept).
    folder.write("x.fa.fai", faiOf(c.file.find('\r') != std::string::npos ? c.file : kFasta));
    auto input = IndexedInput::open(file);
    ASSERT_NE(input, nullptr);
    std::string letters;
    const bool lettersOk = input->letters(0, c.from, c.to, letters);
    IndexedInput::Reads reads;
    // An empty stretch, or one past the 12 letters of the record, gets no plan even where the case
    // asks for one. The reads are then left empty and encodeLetters() has to manage without them.
    if (c.planned && c.from < c.to && c.to <= 12) IndexedInput::planReads({input->letterRange(0, c.from, c.to)}, reads);
    std::string scratch;
    // The codes go in from position 2, so a full stretch of 12 fills 2 to 13 and leaves two marker
    // bytes on either side. Comparing the whole vector below also catches a write before or after
    // the stretch.
    std::vector<std::uint8_t> codes(16, 0xEE);
    const bool ok = input->encodeLetters(0, c.from, c.to, dna, codes.data() + 2, reads, scratch);
    EXPECT_EQ(ok, lettersOk);
    // After a refusal the content of the buffer is not checked, since a line may have been coded
    // before the bad byte was met.
    if (!ok) continue;
    std::vector<std::uint8_t> expected(16, 0xEE);
    encodeBytes(dna, letters.data(), letters.size(), expected.data() + 2);
    EXPECT_EQ(codes, expected) << "no byte written outside the stretch";
  }
}

// Records PREFIX0 .. PREFIX(n-1), each of `letters` letters in lines of 7.
std::string fastaOf(const std::string& prefix, int records, int letters, std::vector<std::string>* sequences) {
  std::string text;
  // A fixed seed makes the text the same on every run, and the unsigned arithmetic wraps by
  // definition. Each call starts from it again, so two calls give the same stream of letters under
  // different names.
  std::uint32_t state = 7;
  for (int r = 0; r < records; ++r) {
    std::string seq;
    for (int i = 0; i < letters; ++i) {
      state = state * 1103515245u + 12345u;
      // The top two bits of the state give an index from 0 to 3.
      seq += "ACGT"[state >> 30];
    }
    text += ">" + prefix + std::to_string(r) + " some words\n";
    // The last line may be short, as substr() stops at the end: 50 letters make seven full lines
    // and one of a single letter.
    for (int i = 0; i < letters; i += 7) text += seq.substr(i, 7) + "\n";
    sequences->push_back(seq);
  }
  return text;
}

TEST(IndexedInput, ReadsPlannedRangesTogetherAsItWouldApart) {
  // 300 records of 50 letters (about 80 bytes each), and three of 20,000
  // (far apart): ranges a plan names, read in one go or one by one, give
  // the same bytes, in whatever order they are asked.
  std::vector<std::string> seqs;
  std::string text = fastaOf("r", 300, 50, &seqs);
  text += fastaOf("long", 3, 20000, &seqs);
  // The cases fall on both sides of the 8 KiB gap at which readAhead() stops joining ranges.
  // Records 0, 10, 20 and 30 lie some 700 bytes apart, while 30 and 290 are about 19 KB apart, and
  // record 301 puts over 20,000 bytes between 300 and 302.
  const struct {
    const char* what;
    std::vector<std::size_t> records;  // read whole, in this order
    std::vector<std::size_t> planned;  // given to readAhead, in this order
  } cases[] = {
      {"neighbouring records, as planned", {10, 11, 12, 13}, {10, 11, 12, 13}},
      {"every tenth record", {0, 10, 20, 30, 290}, {0, 10, 20, 30, 290}},
      {"records in reverse order", {13, 12, 11, 10}, {13, 12, 11, 10}},
      {"read in another order than planned", {12, 10, 299, 11}, {10, 11, 12, 299}},
      {"records far apart", {300, 302}, {300, 302}},
      {"the last record of the file", {302}, {302}},
      {"the first record of the file", {0}, {0}},
      {"nothing planned", {5, 6}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string file = folder.write("x.fa", text);
    folder.write("x.fa.fai", faiOf(text));
    auto input = IndexedInput::open(file);
    ASSERT_NE(input, nullptr);
    std::vector<IndexedInput::ByteRange> ranges;
    for (std::size_t r : c.planned) {
      // The ranges of the check go in before the record's own, because the loop below calls
      // matches() before recordBytes() and a plan lists ranges in the order of the reads.
      for (const auto& range : input->checkRanges(r)) ranges.push_back(range);
      ranges.push_back(input->recordRange(r));
    }
    input->readAhead(ranges);
    for (std::size_t r : c.records) {
      SCOPED_TRACE(r);
      EXPECT_TRUE(input->matches(r));
      std::string bytes;
      ASSERT_TRUE(input->recordBytes(r, bytes));
      const IndexedInput::ByteRange range = input->recordRange(r);
      // The range comes from the input itself, so this compares the bytes read with the text at
      // that place, whether they came from a joined read or one of their own.
      EXPECT_EQ(bytes, text.substr(range.first, range.second - range.first));
      std::string letters;
      const std::uint64_t length = seqs[r].size();
      // Starts inside a line: 50 / 3 is 16, the third letter of the third line of 7. These letters
      // have no range of their own in the plan but lie within the record's.
      ASSERT_TRUE(input->letters(r, length / 3, length, letters));
      EXPECT_EQ(letters, seqs[r].substr(length / 3));
    }
  }
}

TEST(IndexedInput, DistrustsAnIndexThatDoesNotFitItsFile) {
  const std::string good = faiOf(kFasta);
  // Separates what open() can tell from the index and the file's size from what takes a look at
  // the file's bytes. A length of 800 from byte 31 runs past byte 41, and a line of 5 letters in 8
  // bytes has a line end of 3, so both fail in open(). A wrong offset inside the file, or a
  // renamed record, shows up in matches().
  const struct {
    const char* what;
    std::string file;
    std::string fai;
    bool opens;      // open() accepts it
    bool matches;    // and then matches() on every record
  } cases[] = {
      {"the index as made", kFasta, good, true, true},
      {"no such index", kFasta, "", false, false},
      {"a length past the end", kFasta, "one\t12\t11\t5\t6\ntwo\t800\t31\t5\t6\n", false, false},
      {"an offset into the header", kFasta, "one\t12\t5\t5\t6\ntwo\t8\t31\t5\t6\n", true, false},
      {"the file edited: a record renamed", ">uno first\nACGTA\nCGTAC\nGT\n>two\nTTTTT\nAAA\n", good, true, false},
      {"a line end of three bytes", kFasta, "one\t12\t11\t5\t8\n", false, false},
      {"not an index", kFasta, "one\t12\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string file = folder.write("x.fa", c.file);
    if (!c.fai.empty()) folder.write("x.fa.fai", c.fai);
    testing::internal::CaptureStderr();
    auto input = IndexedInput::open(file);
    bool all = input != nullptr;
    // matches() stands before && so that it runs for every record even after one has failed. That
    // also shows that later calls do not repeat the warning.
    for (std::size_t i = 0; input && i < input->index().entries.size(); ++i) all = input->matches(i) && all;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(input != nullptr, c.opens);
    EXPECT_EQ(all, c.matches);
    const bool warned = !c.fai.empty() && !c.matches;
    // Compares the whole of stderr, so a second warning or any other output fails the test. An
    // index that does not exist is not a mismatch and must give no message.
    EXPECT_EQ(err, warned ? "seqcut warning: index " + file + ".fai does not match " + file + "; reading it through\n"
                          : "");
  }
}

TEST(IndexedInput, AnIndexOlderThanItsFileIsNotUsed) {
  Folder folder;
  const std::string file = folder.write("x.fa", kFasta);
  const std::string fai = folder.write("x.fa.fai", faiOf(kFasta));
  // Moves the index 100 seconds back, well before the file just written. Its content fits the
  // file, so its age alone must cause the refusal.
  age(fai, 100);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IndexedInput::open(file), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("does not match"), std::string::npos);
}

TEST(IndexedInput, FastqRecordsAndTheirEnds) {
  // The second record has its sequence and its quality on two lines each, so the end of the record
  // must count the line ends of both parts. Its letters [1, 4) also cross a line end.
  const std::string text = "@r1 x\nACGT\n+\nIIII\n@r2\nAC\nGT\n+\nII\n#I\n";
  Folder folder;
  const std::string file = folder.write("r.fq", text);
  folder.write("r.fq.fai", faiOf(text));
  auto input = IndexedInput::open(file);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->index().kind, FaiKind::fastq);
  std::string out;
  ASSERT_TRUE(input->matches(1));
  ASSERT_TRUE(input->recordBytes(1, out));
  EXPECT_EQ(out, "@r2\nAC\nGT\n+\nII\n#I\n");
  ASSERT_TRUE(input->letters(1, 1, 4, out));
  EXPECT_EQ(out, "CGT");
}

}  // namespace

namespace {

// Each record takes 4 header bytes, 50,000 letters and 834 line ends, 152,514 bytes in all. A BGZF
// block holds at most 64 KiB of data, so the text needs at least three blocks and reads have to
// continue from one to the next.
TEST(IndexedInput, BgzfAcrossBlocks) {
  // Three records of 60-letter lines, more than 64 KiB of them: several blocks.
  std::string text, letters[3];
  std::uint32_t state = 1;
  for (int r = 0; r < 3; ++r) {
    text += ">r" + std::to_string(r) + "\n";
    for (int i = 0; i < 50000; ++i) {
      state = state * 1103515245u + 12345u;
      letters[r] += "ACGT"[state >> 30];
    }
    for (std::size_t i = 0; i < letters[r].size(); i += 60) text += letters[r].substr(i, 60) + "\n";
  }
  Folder folder;
  const std::string file = folder.path + "/g.fa.gz";
  folder.write("g.fa.gz", bgzipped(text));
  int fd = ::open(file.c_str(), O_RDONLY);
  std::string error;
  // Made from the compressed file, which therefore has to be on disk already. The .fai below is
  // made from the plain text instead, since its offsets count uncompressed bytes.
  auto gzi = buildGzi(fd, &error);
  ::close(fd);
  ASSERT_TRUE(gzi.has_value()) << error;
  folder.write("g.fa.gz.gzi", *gzi);
  folder.write("g.fa.gz.fai", faiOf(text));
  auto input = IndexedInput::open(file);
  ASSERT_NE(input, nullptr);
  for (std::size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(input->matches(r));
    std::string got;
    ASSERT_TRUE(input->letters(r, 100, 49000, got));
    EXPECT_EQ(got, letters[r].substr(100, 48900));
  }
}

}  // namespace

namespace {

// Each entry of an input opened for names is the entry of that name in the
// whole index, with the same bytes before it.
void expectSameAsWhole(IndexedInput& some, IndexedInput& whole) {
  for (std::size_t i = 0; i < some.index().entries.size(); ++i) {
    const FaiEntry& e = some.index().entries[i];
    SCOPED_TRACE(e.name);
    // Looked up by name because the positions differ: with a to d in the file and b and d taken, b
    // is entry 0 here and entry 1 in the whole index.
    std::optional<std::size_t> w = whole.find(e.name);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(e.offset, whole.index().entries[*w].offset);
    EXPECT_EQ(e.length, whole.index().entries[*w].length);
    // The start of this range is the end of the record before, so it is equal only if that record
    // was taken into account although it is not among the entries.
    EXPECT_EQ(some.recordRange(i), whole.recordRange(*w));
    EXPECT_EQ(some.find(e.name), i);
    std::string a, b;
    EXPECT_TRUE(some.matches(i));
    EXPECT_TRUE(some.recordBytes(i, a));
    EXPECT_TRUE(whole.recordBytes(*w, b));
    EXPECT_EQ(a, b);
  }
}

TEST(IndexedInput, OpenedForNamesTakesTheirLinesOnly) {
  const std::string fasta = ">a\nAC\n>b\nGGG\n>c x\nT\n>d\nAAAA\n";
  const std::string fai = faiOf(fasta);  // a b c d
  // A fault in the index matters when it touches a wanted line or the line before it, which tells
  // where the wanted record's bytes begin. The same faults on other lines must pass without a
  // warning. The entries come in the order of the index, so {"d", "b"} gives b, then d.
  const struct {
    const char* what;
    std::string fai;
    std::vector<std::string_view> names;
    bool opens;
    std::vector<std::string> entries;
    bool warns;
  } cases[] = {
      {"some names, in the index's order", fai, {"d", "b"}, true, {"b", "d"}, false},
      {"the first and the last", fai, {"a", "d"}, true, {"a", "d"}, false},
      {"a name it lacks is not taken", fai, {"b", "e"}, true, {"b"}, false},
      {"a name twice in the list", fai, {"c", "c"}, true, {"c"}, false},
      {"a wanted name on two lines", fai + "b\t3\t9\t3\t4\n", {"b"}, false, {}, true},
      {"a name on two lines that is not wanted", fai + "a\t2\t3\t2\t3\n", {"c"}, true, {"c"}, false},
      {"a wanted line that does not read", "a\t2\t3\t2\t3\nb\t3\tx\t3\t4\n", {"b"}, false, {}, true},
      {"the line before a wanted one does not read", "a\t2\t3\tx\t3\nb\t3\t9\t3\t4\n", {"b"}, false, {}, true},
      {"a line not wanted that does not read", "a\t2\t3\tx\t3\nb\t3\t9\t3\t4\nc\t1\t16\t1\t2\n", {"c"}, true, {"c"}, false},
      {"CRLF line ends", "a\t2\t3\t2\t3\r\nb\t3\t9\t3\t4\r\n", {"b"}, false, {}, true},
      {"the last line without its line end", fai.substr(0, fai.size() - 1), {"d"}, true, {"d"}, false},
      {"a wanted record past the file's end", "a\t2\t3\t2\t3\nb\t300\t9\t3\t4\n", {"b"}, false, {}, true},
      {"an empty index", "", {"a"}, false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string file = folder.write("x.fa", fasta);
    folder.write("x.fa.fai", c.fai);
    testing::internal::CaptureStderr();
    auto input = IndexedInput::open(file, c.names, 2);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find("index " + file + ".fai does not match " + file + "; reading it through\n") !=
                  std::string::npos,
              c.warns)
        << stderrText;
    ASSERT_EQ(input != nullptr, c.opens);
    if (!input) continue;
    std::vector<std::string> names;
    for (const FaiEntry& e : input->index().entries) names.push_back(e.name);
    EXPECT_EQ(names, c.entries);
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      std::optional<std::size_t> entry = input->entryOfName(k);
      // There may be no entry for a name the index lacks, such as "e", or for one given twice,
      // such as the second "c". Where there is one, it must carry the name asked for.
      if (entry) {
        EXPECT_EQ(input->index().entries[*entry].name, c.names[k]);
      }
    }
    // The altered indexes are left out, as some of them would be refused when opened whole, for
    // instance the one that repeats a name nobody asked for.
    if (c.fai == fai) {
      auto whole = IndexedInput::open(file);
      ASSERT_NE(whole, nullptr);
      expectSameAsWhole(*input, *whole);
    }
  }
}

TEST(IndexedInput, ALargeIndexIsSearchedInPieces) {
  // An index of more than 4 MiB, read in pieces of 1 MiB on threads; one
  // line longer than a piece sends the search to the whole text.
  for (const bool longLine : {false, true}) {
    SCOPED_TRACE(longLine ? "with a long line" : "short lines");
    std::string fasta;
    std::vector<std::string> wanted;
    for (int i = 0; i < 220000; ++i) {
      std::string name = "r" + std::to_string(i);
      // 1,200,000 bytes is more than a piece of 1 MiB (1,048,576), so this line cannot fit in one
      // piece wherever the piece begins.
      if (longLine && i == 90000) name += std::string(1200000, 'n');
      fasta += ">" + name + "\nACGT\nAC\n";
      // Record 90001 is wanted because it follows the one with the long name: finding where its
      // bytes begin requires reading that long line. The long name itself is not wanted, as 90000
      // is not a multiple of 13.
      if (i % 13 == 0 || i == 219999 || i == 90001) wanted.push_back(name);
    }
    Folder folder;
    const std::string file = folder.write("x.fa", fasta);
    const std::string fai = faiOf(fasta);
    // Makes sure the index is large enough for the search in pieces, so that a smaller test file
    // could not pass without exercising it.
    ASSERT_GT(fai.size(), 4u << 20);
    folder.write("x.fa.fai", fai);
    // These views point into the strings of wanted, which must stay unchanged as long as names is
    // in use.
    std::vector<std::string_view> names(wanted.begin(), wanted.end());
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(threads);
      auto input = IndexedInput::open(file, names, threads);
      auto whole = IndexedInput::open(file);
      ASSERT_NE(input, nullptr);
      ASSERT_NE(whole, nullptr);
      ASSERT_EQ(input->index().entries.size(), wanted.size());
      // The names were collected in file order, without repeats, and all are in the index, so
      // names[k] must be entry k whatever the number of threads. Pieces put together in the wrong
      // order would show here.
      for (std::size_t k = 0; k < wanted.size(); ++k) EXPECT_EQ(input->entryOfName(k), std::optional<std::size_t>(k));
      expectSameAsWhole(*input, *whole);
    }
  }
}

}  // namespace
