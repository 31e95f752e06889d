/*
 * Checks the parallel stage and the cutting of input into blocks by setting each against a plainer
 * way to get the same bytes. The batch tests build a batch by hand and look at what emitBatch
 * writes and says; the run tests play one script through a simple loop and through runParallel,
 * then compare output, messages and status. The block tests find borders with scanBorders, cut the
 * text there and read the pieces back, expecting what the stream gives record by record. Message
 * diversion and the failure hook are shared by the whole process, so each test takes them back
 * before it ends.
 */
#include "driver/parallel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/alphabet.h"
#include "driver/formats.h"
#include "driver/input.h"
#include "driver/record_blocks.h"

namespace {

// fail() ends the process; here it throws, after the hook has seen the status.
struct RunFailed {
  int status;
};
// The status is all that travels with the exception. It is thrown out of fail() on the thread that
// called it, which for runParallel is the calling thread, so parallel() below can catch it around
// the run.
void throwOnFailure(int status) { throw RunFailed{status}; }
// Holds the hook for a scope. The destructor takes it out on every way out of that scope, an
// exception included, so a later test does not meet a hook that throws.
struct ThrowOnFailure {
  ThrowOnFailure() { onFailure(throwOnFailure); }
  ~ThrowOnFailure() { onFailure(nullptr); }
};

// ---- emitBatch: one batch in the one-thread order ------------------------

struct RecordPart {
  // What goes into one BatchRecord: the two message texts, and the record's own share of the
  // batch's output, not yet joined to the others.
  std::string read, cut, output;
  // The exit status of a failure while reading or cutting this record; left empty, the record did
  // not fail there.
  std::optional<int> readFails, cutFails;
};

// A batch to build, with what emitBatch should then write, say and return. The parts down to
// afterLastFails are the input batchOf uses; the rest is the expectation.
struct EmitCase {
  const char* description;
  std::vector<RecordPart> records;
  std::string afterLast;
  std::optional<int> afterLastFails;
  std::string out, err;
  Emitted emitted;
  int status;  // of the failure, when it failed
};

// Joins the parts into the layout emitBatch takes: one output string for the whole batch, with
// each record knowing only where its share ends.
CutBatch batchOf(const EmitCase& c) {
  CutBatch batch;
  for (const RecordPart& part : c.records) {
    BatchRecord& record = batch.records.emplace_back();
    record.read.text = part.read;
    if (part.readFails) record.read.failure = MessageSink::Failure{*part.readFails, "read"};
    record.cut.text = part.cut;
    if (part.cutFails) record.cut.failure = MessageSink::Failure{*part.cutFails, "cut"};
    batch.output += part.output;
    // The end is a running total, not a length, and a record's share starts where the one before
    // it ends. Outputs "A", "BB" and "" give the ends 1, 3 and 3, so the third record has an empty
    // share.
    record.outputEnd = batch.output.size();
  }
  // Count is set by hand because emitBatch goes by it and not by the size of the vector, which may
  // hold more records than belong to the batch.
  batch.count = c.records.size();
  batch.afterLast.text = c.afterLast;
  if (c.afterLastFails) batch.afterLast.failure = MessageSink::Failure{*c.afterLastFails, "end"};
  return batch;
}

TEST(EmitBatch, WritesEveryRecordInTheOneThreadOrder) {
  const EmitCase cases[] = {
      {"an empty batch writes nothing", {}, "", std::nullopt, "", "", Emitted::whole, 0},
      {"reading's messages, then cutting's, then the output, record by record",
       {{"r0\n", "c0\n", "A", std::nullopt, std::nullopt}, {"", "c1\n", "BB", std::nullopt, std::nullopt},
        {"r2\n", "", "", std::nullopt, std::nullopt}},
       "end\n", std::nullopt, "ABB", "r0\nc0\nc1\nr2\nend\n", Emitted::whole, 0},
      {"a failure while cutting: its record's output and messages, nothing after",
       {{"r0\n", "", "A", std::nullopt, std::nullopt}, {"r1\n", "c1\n", "B", std::nullopt, 3},
        {"r2\n", "c2\n", "C", std::nullopt, std::nullopt}},
       "end\n", std::nullopt, "AB", "r0\nr1\nc1\n", Emitted::failed, 3},
      {"a failure while reading a record: nothing of it is cut",
       {{"r0\n", "", "A", std::nullopt, std::nullopt}, {"r1\n", "c1\n", "B", 2, std::nullopt}},
       "", std::nullopt, "A", "r0\nr1\n", Emitted::failed, 2},
      {"a failure after the last record: the whole batch first",
       {{"", "c0\n", "A", std::nullopt, std::nullopt}}, "end\n", 2, "A", "c0\nend\n", Emitted::failed, 2},
  };
  for (const EmitCase& c : cases) {
    CutBatch batch = batchOf(c);
    CharWriter out;
    MessageSink err;
    // Starts with a status of 0, which no failing case expects, so a failure that emitBatch left
    // unset would show.
    MessageSink::Failure failure{0, {}};
    // From here to the second call messages land in err instead of on standard error. The
    // diversion is ended before the checks, so that it covers emitBatch alone.
    divertMessages(&err);
    Emitted emitted = emitBatch(batch, out, failure);
    divertMessages(nullptr);
    EXPECT_EQ(out.text(), c.out) << c.description;
    EXPECT_EQ(err.text, c.err) << c.description;
    EXPECT_EQ(emitted, c.emitted) << c.description;
    // The failure is set only when emitBatch returns Emitted::failed, so in the other cases its
    // status says nothing.
    if (c.emitted == Emitted::failed) {
      EXPECT_EQ(failure.status, c.status) << c.description;
    }
  }
}

TEST(EmitBatch, StopsAfterTheRecordOnceOutputHasFailed) {
  // On Linux /dev/full opens for writing like any file, but each write to it fails with "no space
  // left", which gives a real output failure without filling a disk.
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  // 131072 bytes. An output that fitted into the buffer would not reach the descriptor during the
  // first record, and the failure would come too late to stop the second.
  const std::string big(1 << 17, 'A');  // more than the writer's buffer
  CharWriter out(fd);
  // Only the records and the text after the last one matter here, since batchOf does not read the
  // expected fields; the checks below state their own expectation.
  EmitCase c{"", {{"r0\n", "", big, std::nullopt, std::nullopt}, {"r1\n", "", "B", std::nullopt, std::nullopt}},
             "end\n", std::nullopt, "", "", Emitted::whole, 0};
  CutBatch batch = batchOf(c);
  MessageSink err;
  MessageSink::Failure failure{0, {}};
  divertMessages(&err);
  EXPECT_EQ(emitBatch(batch, out, failure), Emitted::outputFailed);
  divertMessages(nullptr);
  // The first record's reading message comes before its output, so it is out before the write
  // fails. Neither "r1" nor "end" may follow it.
  EXPECT_EQ(err.text, "r0\n");
  ::close(fd);
}

// ---- runParallel against the one-thread loop ------------------------------

// A run of made-up records: reading warns on some, cutting on others, some
// pieces are larger than a writer's buffer, and either side may fail.
struct Script {
  const char* description;
  // The first three numbers shape the run: threads, records in the whole input, and the size a
  // batch grows to.
  std::uint32_t workers;
  std::size_t records;
  std::size_t perBatch;
  // Both intervals are divisors, so they must not be 0. Record 0 is a multiple of any interval and
  // so warns whenever it is reached without a failure; with 7, the next ones are 7, 14 and so on.
  std::size_t readWarnEvery;
  std::size_t cutWarnEvery;
  std::optional<std::size_t> readFailsAt;  // asked for this record, reading fails
  std::optional<std::size_t> cutFailsAt;   // cutting this record fails half-way
  std::uint64_t directFrom = std::uint64_t{4} << 20;  // records this long are cut on the calling thread
};

// The piece depends on the index alone, so the loop and the workers can make it separately and
// still agree. Record 7 gives "r7 AA" and a line end, as 7 % 5 is 2; records 0, 97, 194 and so on
// give 70000 letters.
std::string pieceOf(std::size_t i) {
  return "r" + std::to_string(i) + " " + std::string(i % 97 == 0 ? 70000 : i % 5, 'A') + "\n";
}

// What a run left behind, in the same form for both ways of running. An empty status means that
// the run came to its end without a failure.
struct Result {
  std::string out, err;
  std::optional<int> status;
};

// What the one-thread loop writes: read a record, cut it, and so on.
Result oneThread(const Script& s) {
  Result r;
  for (std::size_t i = 0;; ++i) {
    // The order of the tests in this loop must stay that of next() and the cutter in stageOf:
    // reading failure, end, reading warning, cutting failure, cutting warning, piece. An empty
    // optional equals no index, so a script without a failure never takes this branch.
    if (s.readFailsAt == i) {
      // Only the status stands for the failure; the text given to fail() is not part of the
      // expected messages.
      r.status = 2;
      return r;
    }
    if (i == s.records) {
      r.err += "read warning: the end\n";
      return r;
    }
    if (i % s.readWarnEvery == 0) r.err += "read warning: record " + std::to_string(i) + "\n";
    // The failing record keeps its reading warning and the half piece, but gets no cutting
    // warning, because the cutter fails before it would warn.
    if (s.cutFailsAt == i) {
      r.out += "half\n";
      r.status = 3;
      return r;
    }
    if (i % s.cutWarnEvery == 0) r.err += "cut warning: r" + std::to_string(i) + "\n";
    r.out += pieceOf(i);
  }
}

// Turns a script into a stage. The functions keep references to the script and the counter, so
// both must outlive the stage and its run.
ParallelStage stageOf(const Script& s, std::atomic<std::size_t>& read) {
  ParallelStage stage;
  stage.workers = s.workers;
  stage.recordsPerBatch = s.perBatch;
  stage.directPositions = s.directFrom;
  stage.next = [&s, &read](Sequence& record) {
    // The counter is both the index of the next record and the number handed out so far. It moves
    // on only after a record is filled in, so neither a failure nor the end counts as a record.
    const std::size_t i = read.load();
    if (s.readFailsAt == i) fail(2, "cannot read\n");
    if (i == s.records) {
      // This warns at every call past the last record. If the stage asked again after being told
      // false, the message would appear twice and the comparison with the one-thread result would
      // fail.
      warn("read", "the end\n");
      return false;
    }
    if (i % s.readWarnEvery == 0) warn("read", "record %zu\n", i);
    // The name carries the index to the cutter, which runs on another thread while the counter has
    // long moved on.
    record.name = "r" + std::to_string(i);
    // Lengths run from 0 to 49 and no symbols are filled in: the length serves only to be measured
    // against directPositions.
    record.length = static_cast<std::uint32_t>(i % 50);
    read.store(i + 1);
    return true;
  };
  // Each cutter writes to the writer it was made with, held by reference, so that writer has to
  // live as long as the cutter does.
  stage.makeCutter = [&s](CharWriter& out) {
    return RecordCutter([&s, &out](SequenceSet& one) {
      const Sequence& record = one.sequences.front();
      // Takes the index back out of the name: "r1248" without its first letter is 1248.
      const std::size_t i = std::stoul(record.name->substr(1));
      if (s.cutFailsAt == i) {
        // Written before the failure on purpose of the check: output a record made before it
        // failed must still come out, after all the records before it.
        out.write("half\n");
        fail(3, "cannot cut %s\n", record.name->c_str());
      }
      if (i % s.cutWarnEvery == 0) warn("cut", "%s\n", record.name->c_str());
      out.write(pieceOf(i));
    });
  };
  return stage;
}

// Runs the script through runParallel and gathers the result in the form oneThread gives. The
// writer is made without a descriptor, so its output stays in memory for text() to return.
Result parallel(const Script& s) {
  std::atomic<std::size_t> read{0};
  ParallelStage stage = stageOf(s, read);
  Result r;
  CharWriter out;
  // Must be in place before the run, since otherwise a scripted failure would end the test program
  // itself.
  ThrowOnFailure guard;
  testing::internal::CaptureStderr();
  try {
    runParallel(stage, out);
  } catch (const RunFailed& failed) {
    r.status = failed.status;
  }
  // Reached after a normal end and after a caught failure alike, so the capture is closed either
  // way before the next script opens its own.
  r.err = testing::internal::GetCapturedStderr();
  r.out = out.text();
  return r;
}

TEST(RunParallel, WritesWhatOneThreadWrites) {
  // With directFrom at 45, record 1244 has length 44 and goes to a worker, while 1245 to 1249 are
  // cut on the calling thread. So a cutting failure at 1248 falls among the long records, one at
  // 1244 just before them, and a reading failure at 1250 just after them. With directFrom at 0
  // every length is enough; with the default of 4 Mi none is.
  const Script scripts[] = {
      {"one worker, one record a batch", 1, 300, 1, 7, 11, std::nullopt, std::nullopt},
      {"two workers, batches of three", 2, 2000, 3, 13, 17, std::nullopt, std::nullopt},
      {"eight workers, batches of a hundred", 8, 3000, 100, 101, 3, std::nullopt, std::nullopt},
      {"more workers than records", 16, 5, 2, 1, 1, std::nullopt, std::nullopt},
      {"no records", 4, 0, 8, 1, 1, std::nullopt, std::nullopt},
      {"reading fails inside a batch", 4, 2000, 16, 9, 5, 1234, std::nullopt},
      {"reading fails at a batch's start", 3, 2000, 16, 9, 5, 1600, std::nullopt},
      {"reading fails at the first record", 3, 2000, 16, 9, 5, 0, std::nullopt},
      {"cutting fails: the batches before and the records before it are written", 4, 2000, 16, 9, 5,
       std::nullopt, 777},
      {"cutting fails in the last record", 2, 100, 7, 9, 5, std::nullopt, 99},
      // Records of 45 to 49 positions are cut on the calling thread, between
      // the batches, first in theirs or after others.
      {"long records cut between the batches", 4, 2000, 16, 9, 5, std::nullopt, std::nullopt, 45},
      {"every record long", 3, 300, 4, 7, 3, std::nullopt, std::nullopt, 0},
      {"cutting a long record fails", 4, 2000, 16, 9, 5, std::nullopt, 1248, 45},
      {"reading fails after a long record", 4, 2000, 16, 9, 5, 1250, std::nullopt, 45},
      {"cutting fails in the batch before a long record", 4, 2000, 16, 9, 5, std::nullopt, 1244, 45},
  };
  for (const Script& s : scripts) {
    Result want = oneThread(s);
    Result got = parallel(s);
    EXPECT_EQ(got.out, want.out) << s.description;
    EXPECT_EQ(got.err, want.err) << s.description;
    // Compares optionals, so a run that fails where the loop does not, or the reverse, is caught
    // as well as a wrong status.
    EXPECT_EQ(got.status, want.status) << s.description;
  }
}

// Output that can no longer be written stops the reader within the batches
// in flight, as the one-thread loop stops after the record.
TEST(RunParallel, StopsReadingOnceOutputHasFailed) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  // Record 0 has a piece of 70000 letters, so the output fails near the start of the run. With
  // warnings a million apart, only record 0 warns.
  Script s{"", 2, 100000, 4, 1000000, 1000000, std::nullopt, std::nullopt};
  std::atomic<std::size_t> read{0};
  ParallelStage stage = stageOf(s, read);
  CharWriter out(fd);
  testing::internal::CaptureStderr();
  runParallel(stage, out);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.error(), 0);
  // The bound is loose because how far the reader gets depends on thread timing. Two workers with
  // batches of four have few records in flight, while a reader that did not stop would reach
  // 100000.
  EXPECT_LT(read.load(), 1000u);
  ::close(fd);
}

}  // namespace

// ---- Blocks of whole records ---------------------------------------------

// Every border scanBorders finds when fed `text` in parts of `step` bytes,
// as the reading thread feeds it (the scan goes on where it stopped).
std::vector<std::size_t> bordersOf(BlockRule rule, const std::string& text, std::size_t step) {
  BorderScan scan;
  scan.rule = rule;
  std::vector<std::size_t> found;
  std::size_t scanned = 0;
  for (std::size_t fed = 0; fed < text.size();) {
    // The step must be above 0 or the loop would not move on. The last part is cut short at the
    // end of the text, and an empty text is never scanned.
    fed = std::min(text.size(), fed + step);
    // The scan is handed everything fed so far, not just the new part, so a border's place counts
    // from the start of the text. One call gives at most one border.
    if (std::optional<Border> border = scanBorders(scan, std::string_view(text).substr(0, fed), scanned))
      if (found.empty() || found.back() != border->at) found.push_back(border->at);
  }
  return found;
}

// The text cut at the borders found.
std::vector<std::string> piecesAt(const std::string& text, const std::vector<std::size_t>& borders) {
  // Borders must rise, as each piece runs from the last border to the next. Borders 6 and 12 in a
  // text of 16 bytes give pieces of 6, 6 and 4 bytes; a border at the very end gives an empty last
  // piece.
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at : borders) {
    pieces.push_back(text.substr(from, at - from));
    from = at;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

TEST(ScanBorders, FindsTheRecordStartsOfWhatItWasFed) {
  struct Case {
    const char* description;
    BlockRule rule;
    std::vector<std::string> blocks;  // the text, cut at every border (fed one byte at a time)
  };
  // The joints between the blocks are the expected borders, so an empty last block means a border
  // right at the end of the text. In the case of the wrapping count, 4294967297 less 2^32 is 1, so
  // the record ends after one line of letters and one of structure.
  const Case cases[] = {
      {"FASTA: before each header but the first", BlockRule::fasta, {">a\nAC\n", ">b\nGT\n", ">c\nA"}},
      {"FASTA: a '>' inside a line is no border", BlockRule::fasta, {">a x>y\nA>C\n", ">b\n"}},
      {"FASTA: text before the first header goes with the first record", BlockRule::fasta,
       {"lead\n>a\nAC\n", ">b\n"}},
      {"FASTA: the first '>' may stand inside a line", BlockRule::fasta, {"x>a\n", ">b\n"}},
      {"FASTA: CR LF line ends", BlockRule::fasta, {">a\r\nAC\r\n", ">b\r\nG"}},
      {"FASTA: the first header, after text, starts no block", BlockRule::fasta, {"ACGT\n>"}},
      {"tab: after each line end", BlockRule::tab, {"a\tAC\n", "b\tG\n", "c"}},
      {"tab: CR LF line ends, a record each", BlockRule::tab, {"a\tAC\r", "\n", "b\tG\r", "\n", ""}},
      {"tab: CR line ends", BlockRule::tab, {"a\tAC\r", "b\tG\r", "c"}},
      {"FASTQ: after each record's last quality line", BlockRule::fastq,
       {"@a\nAC\n+\nII\n", "@b\nG\n+\nI\n", ""}},
      {"FASTQ: quality lines may begin with '@' and '+'", BlockRule::fastq,
       {"@a\nACGT\n+\n@+II\n", "@b\nA\n+\n@\n", "@c\nA\n+\n+\n", ""}},
      {"FASTQ: sequence and quality over several lines", BlockRule::fastq,
       {"@a\nAC\nGT\n+a\n@I\n+I\n", "@b\nA\n+\n+\n", ""}},
      {"FASTQ: CRs before the line ends are no positions", BlockRule::fastq,
       {"@a\r\nAC\r\n+\r\nII\r\n", "@b\r\nG\r\n+\r\nI\r\n", ""}},
      {"FASTQ: blank lines between records go with the next one", BlockRule::fastq,
       {"@a\nA\n+\nI\n", "\n\n@b\nA\n+\nI\n", ""}},
      {"FASTQ: a record of no positions ends at its '+' line", BlockRule::fastq,
       {"@a\n+\n", "@b\nA\n+\nI\n", ""}},
      {"FASTQ: no LF after the last line", BlockRule::fastq, {"@a\nA\n+\nI\n", "@b\nA\n+\nI"}},
      {"FASTQ: lines longer than 64 bytes and line ends about every 64-byte block", BlockRule::fastq,
       {"@a\n" + std::string(63, 'A') + "\n+\n" + std::string(63, '@') + "\n",
        "@b\n" + std::string(64, 'C') + "\n+\n" + std::string(64, '+') + "\n",
        "@c\n" + std::string(130, 'G') + "\r\n+\r\n" + std::string(65, 'I') + "\r\n" + std::string(65, '@') + "\r\n",
        "\n@d\n" + std::string(60, 'T') + "\n" + std::string(70, 'T') + "\n+\n" + std::string(130, 'I') + "\n", ""}},
      // The reader stops at a fault in the block before the border; the
      // borders after it only keep the scan going.
      {"FASTQ: a line that is no header ends a block", BlockRule::fastq,
       {"@a\nA\n+\nI\n", "xyz\n", "@b\nA\n+\nI\n", ""}},
      {"FASTQ: quality longer than the sequence ends a block", BlockRule::fastq,
       {"@a\nA\n+\nII\n", "@b\nA\n+\nI\n", ""}},
      {"FASTQ: a header in place of the '+' line ends a block", BlockRule::fastq,
       {"@a\nA\n@b\n", "A\n", "+\n", "I\n", ""}},
      {"PIR: after each record's '*', its line and its text", BlockRule::pir,
       {">a\nAC*\ntext\n", ">b\nG*\n", ">c\nT"}},
      {"PIR: a '>' before the '*' is a position", BlockRule::pir, {">a\nA\n>C\n>G*\n", ">b\nT*\n"}},
      {"PIR: the byte after the '*' goes with it, a '>' too", BlockRule::pir, {">a\nA*>x\n", ">b\nT*\n"}},
      {"PIR: a '>' inside a line after the '*' starts a record", BlockRule::pir, {">a\nA*\nx ", ">b\nT*\n"}},
      {"PIR: a '*' in the header is no end of the letters", BlockRule::pir, {">a*\nA>*\n", ">b\nT"}},
      {"PIR: text before the first header goes with the first record", BlockRule::pir,
       {"lead\n>a\nA*\n", ">b\nT*\n"}},
      {"NBRF: before each header", BlockRule::nbrf, {">P1;a\ntitle\nAC*\n", ">P1;b\nt\nG*\n", ">DL;c\n"}},
      {"NBRF: a '>' in the letters starts a record", BlockRule::nbrf, {">P1;a\nt\nAC", ">b\nt\nG\n", ">c\n"}},
      {"NBRF: a header straight after a header", BlockRule::nbrf, {">a\n", ">b\n", ">c\n", ">d\nx\n"}},
      {"NBRF: the title line may hold a '>' or a '*'", BlockRule::nbrf, {">a\nt>*\nA*\n", ">b\n"}},
      {"NBRF: the rest of the '*' line is skipped, a '>' in it too", BlockRule::nbrf,
       {">a\nt\nA* >x\nskipped ", ">b\nt\nG*\n"}},
      {"NBRF: text before the first header goes with the first record", BlockRule::nbrf,
       {"x>y\n", ">a\nt\nA*\n"}},
      {"NBRF: text before a first header at the start of a line goes with it", BlockRule::nbrf,
       {"lead\n\n>a\nt\nA*\n", ">b\nt\nG*\n"}},
      {"how: after each record's lines and the layout after them", BlockRule::how,
       {"lead\n\n     4 a c\nACGT    4\n....    4\n     ", "6 b\nAC\nGTAC\n..x\n\n....\n\n", "0 c\n", "2\n\n\nA\nB\n"}},
      {"how: the leading run of a line counts, up to a blank, TAB or CR", BlockRule::how,
       {"4 a\nAB CD\nA\tB\nAB\rC\nD\n....\n", "1 b\nA\n.\n"}},
      {"how: a header's count past 2^32 wraps as the reader's does", BlockRule::how,
       {"4294967297 a\nA\n.\n", "1 b\nA\n.\n"}},
      {"raw: after each line end", BlockRule::raw, {"AC\n", "\n", "\r\n", "G"}},
      {"free: at the first letter after a blank line", BlockRule::free,
       {"AC\nGT\n \t\r\n\n", "A\n\r\n", "C D\n x\n"}},
      {"free: a first line of nothing", BlockRule::free, {"\n\n", "A"}},
      {"free: a line of layout and other bytes is no blank line", BlockRule::free, {"A\n \x0b\nB\n\n", "C"}},
      {"SSA: before each header at a line start, no other '>'", BlockRule::fasta,
       {">a c\n# n\n%0 AC #  2\n%1 x>y\n", ">b\n >c\n", ">\n"}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& block : c.blocks) text += block;
    // Comparing pieces instead of offsets makes a failed check show the text on either side of a
    // misplaced border.
    EXPECT_EQ(piecesAt(text, bordersOf(c.rule, text, 1)), c.blocks) << c.description;
    // Fed whole, the scan finds the last border only; fed in parts of a few
    // bytes, some of them, all at the same places.
    std::vector<std::size_t> every = bordersOf(c.rule, text, 1);
    std::vector<std::size_t> whole = bordersOf(c.rule, text, text.size());
    EXPECT_EQ(whole, every.empty() ? every : std::vector<std::size_t>{every.back()}) << c.description;
    for (std::size_t at : bordersOf(c.rule, text, 5))
      EXPECT_NE(std::find(every.begin(), every.end(), at), every.end()) << c.description;
  }
}

// What a stream reads, record by record or cut into blocks of `blockBytes`
// and read back block by block: names, symbols, assignments, comments, and
// the messages between them, in order.
std::string readThrough(const std::string& text, const std::string& format, std::size_t blockBytes) {
  const Alphabet alphabet = alphabetNamed("ascii");
  FeatureKeyTable keys;
  CharReader in = CharReader::fromString(text);
  RecordStream stream(in, format, alphabet, keys);
  std::string seen;
  MessageSink said;
  // Puts the messages gathered since the last record in front of this one, then clears them. This
  // makes the place of a message part of the comparison, not just its wording.
  auto describe = [&](const Sequence& record) {
    seen += said.text;
    said.text.clear();
    seen += "[" + record.name.value_or("-") + "|" + symbolsOf(record) + "|" + record.assignment.value_or("-") +
            "|" + record.comment.value_or("-") + "]\n";
  };
  // Adds what is left in the sink and tells whether reading must stop. The failure itself is not
  // cleared, because each caller ends the reading on it.
  auto failed = [&](MessageSink& sink) {
    seen += sink.text + (sink.failure ? "Error: " + sink.failure->message : "");
    sink.text.clear();
    return sink.failure.has_value();
  };
  Sequence record;
  if (blockBytes == 0) {
    divertMessages(&said);
    // The catch is empty because the failure is taken from the sink once the diversion has been
    // lifted.
    try {
      while (stream.next(record)) describe(record);
    } catch (const DivertedFailure&) {
    }
    divertMessages(nullptr);
    failed(said);
    return seen;
  }
  stream.readInBlocks(blockBytes);
  for (;;) {
    RecordBlock block;
    const BlockCut cut = stream.cutBlock(block, said);
    // The sink is emptied first, whatever the cut was: messages from cutting belong before the
    // block's records, and those given along with BlockCut::end would otherwise be lost.
    if (failed(said) || cut == BlockCut::end) break;
    // Here the stream itself reads on until next() says false. That ends only the input at hand,
    // so cutBlock is asked again instead of ending the loop.
    if (cut == BlockCut::records) {
      divertMessages(&said);
      try {
        while (stream.next(record)) describe(record);
      } catch (const DivertedFailure&) {
      }
      divertMessages(nullptr);
      if (failed(said)) break;
      continue;
    }
    BlockRecords reading(block);
    divertMessages(&said);
    try {
      while (reading.next(record)) describe(record);
      // Called once the block has no more records, and still inside the try and the diversion, so
      // that whatever it says or fails with is compared too. A failure in next() skips it.
      reading.finish();
    } catch (const DivertedFailure&) {
    }
    divertMessages(nullptr);
    if (failed(said)) break;
  }
  return seen;
}

TEST(BlockRecords, ReadWhatTheStreamReads) {
  struct Case {
    const char* description;
    const char* format;
    std::string text;
    std::string shows = "";  // what the reading shows, among the rest
  };
  const Case cases[] = {
      {"FASTA reads", "fasta", ">a one\nACGT\nAC\n>b\nGG\n>c two words\n\n>d\nT"},
      {"FASTA with text before the first header (told once)", "fasta", "lead in\n>a\nAC\n>b\nG\n", "Text before the first header line of standard input is not read.\n[a|"},
      {"FASTA with CR LF line ends", "fasta", ">a x\r\nAC\r\nGT\r\n>b\r\nA\r\n"},
      {"FASTA with a '>' inside a sequence line", "fasta", ">a\nAC>b\nGT\n>c\nA\n"},
      {"FASTA without a header", "fasta", "ACGT\n"},
      {"a record longer than any block", "fasta", ">a\n" + std::string(5000, 'A') + "\n>b\nC\n"},
      {"a first record longer than the look ahead: read record by record", "fasta",
       ">a\n" + std::string(200000, 'A') + "\n>b\nC\n", "[b|C|-|-]"},
      {"a later record longer than the look ahead: a block of its own", "tab",
       "a\tAC\n" + std::string(300000, 'x') + "\tA\nc\tG\tI\n", "[c|G|I|-]"},
      {"tab records, the last without a line end", "tab", "a\tAC\tII\tx\nb\tGT\nc\tA"},
      {"tab: a last line end adds no record", "tab", "a\tAC\nb\tG\n"},
      {"tab: a name alone at the end is no record", "tab", "a\tAC\nb"},
      {"tab with CR LF line ends", "tab", "a\tAC\r\nb\tG\r\n"},
      {"tab with CR line ends", "tab", "a\tAC\tII\rb\tG\r\rc\tTT"},
      {"tab: an assignment of another length is told", "tab", "a\tAC\tI\nb\tG\tI\nc\tGG\tIII\n", "sequence a.\n[a|AC|-|-]\n[b|G|I|-]\n"},
      {"FASTQ reads", "fastq", "@a x\nACGT\n+\nIIII\n@b\nAC\n+b\nII\n"},
      {"FASTQ: quality lines beginning with '@' and '+'", "fastq", "@a\nACG\nT\n+\n@I\n+I\n@b\nA\n+\n@\n"},
      {"FASTQ with CR LF line ends and blank lines", "fastq", "@a\r\nAC\r\n+\r\nII\r\n\r\n\r\n@b\r\nA\r\n+\r\nI\r\n"},
      {"FASTQ without a last LF", "fastq", "@a\nA\n+\nI\n@b\nAC\n+\nII"},
      {"FASTQ: a fault in a later record names its line", "fastq", "@a\nA\n+\nI\n@b\nA\n+\nI\n@c\nAA\n+\nI\n@d\nA\n+\nI\n", "[b|A|I|-]\nError: standard input line 12: quality of 'c'"},
      {"FASTQ: a line that is no header", "fastq", "@a\nA\n+\nI\n@b\nA\n+\nI\nxyz\n@c\nA\n+\nI\n"},
      {"FASTQ: a bad quality character", "fastq", "@a\nA\n+\nI\n@b\nAA\n+\nI \n@c\nA\n+\nI\n"},
      {"FASTQ: the input ends inside a record", "fastq", "@a\nA\n+\nI\n@b\nAA\n", "the input ends inside record"},
      {"auto: FASTA found from the start", "auto", ">a\nAC\n>b\nG\n"},
      {"an empty input", "fasta", ""},
      {"an empty tab input", "tab", ""},
      {"PIR records with text after the letters", "pir", "lead\n>a x\nAC\nGT*\ntext\n>b\n>A*>c\n>d\nT"},
      {"PIR: a record without a '*'", "pir", ">a\nAC\n>b\nT"},
      {"NBRF records", "nbrf", ">P1;a title\nline\nAC 10\nGT*\n>DL;b\n>RL;c\nt\nAC>d\nt\nT*x>\n"},
      {"raw lines", "raw", "AC\n\nG\r\n\r\nT\n\n"},
      {"raw lines, the last without a line end", "raw", "AC\nG"},
      {"how records", "how", "lead\n   4 a one\nACGT   4\n..x.   4\n\n 2 b\nA\nC\nx\ny\n  3 c\nAC"},
      {"free records", "free", "\n\nAC GT\nx\n\n \n  G\n\r\nT\n\n\n"},
      {"free: one record", "free", "ACGT"},
      {"an empty free input", "free", ""},
      {"SSA records with a track", "ssa2", ">a c\n# n\n%0 AC\n%2 xy\n>b\n%0 G\n%2 zz\n>c\nT\n"},
  };
  for (const Case& c : cases) {
    const std::string streamed = readThrough(c.text, c.format, 0);
    // Comparing the two ways of reading would not notice a mistake they share, so some cases also
    // name a part that the plain reading must contain.
    EXPECT_NE(streamed.find(c.shows), std::string::npos) << c.description << ": " << streamed;
    // The small sizes ask for a cut at nearly every chance, while 1 Mi is more than the longest
    // text here, about 300000 bytes. The result must not depend on the size.
    for (std::size_t blockBytes : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20})
      EXPECT_EQ(readThrough(c.text, c.format, blockBytes), streamed) << c.description << ", blocks of " << blockBytes;
  }
}

// What the records of `text`, cut into blocks at `borders`, read as, block by
// block (the messages of the operand's end left out).
std::string readInPieces(const std::string& text, const std::string& format, const std::vector<std::size_t>& borders) {
  // Stands outside the loop because every block keeps a pointer to it.
  const Alphabet alphabet = alphabetNamed("ascii");
  const Found<ReaderEntry> reader = *findReader(format);
  std::string seen;
  MessageSink said;
  const std::vector<std::string> pieces = piecesAt(text, borders);
  std::uint64_t records = 0;  // given before the block
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    RecordBlock block;
    // A block's bytes start with one extra byte, so the piece itself begins at index 1.
    block.bytes = std::string(1, '\0') + pieces[k];
    block.reader = reader.entry;
    block.readerName = reader.name;
    block.alphabet = &alphabet;
    block.source = "standard input";
    block.first = k == 0;
    // The number of records all earlier pieces gave, not the number of the piece: after a first
    // piece with two records, the second starts from 2.
    block.numbered = records;
    // Only the last piece carries the end of the operand; for the others more of the input
    // follows.
    if (k + 1 == pieces.size()) block.end.emplace();
    BlockRecords reading(block);
    Sequence record;
    divertMessages(&said);
    try {
      while (reading.next(record)) {
        ++records;
        seen += said.text;
        said.text.clear();
        seen += "[" + record.name.value_or("-") + "|" + symbolsOf(record) + "|" + record.assignment.value_or("-") +
                "|" + record.comment.value_or("-") + "]\n";
      }
    } catch (const DivertedFailure&) {
    }
    divertMessages(nullptr);
  }
  return seen + said.text;
}

// A format's random texts: the tokens they are made of.
struct BorderCase {
  const char* description;
  const char* format;
  BlockRule rule;
  // Drawn with about equal chance. A token of several bytes, such as a line end with '>' after it,
  // makes that sequence far more frequent than single bytes would.
  std::vector<std::string> tokens;
};

// What a reading wrote up to its last record: the messages after it are the
// operand end's, which a reading in pieces gives for each piece.
std::string upToLastRecord(std::string text) {
  // Each record's description ends with "]" and a line end, and the cut falls after both.
  // "[a|A|-|-]", a line end and a warning keep their first 10 bytes; a text without a record
  // becomes empty.
  const std::size_t last = text.rfind("]\n");
  text.resize(last == std::string::npos ? 0 : last + 2);
  return text;
}

// Texts of the bytes that matter to a format's reader, cut at every border
// the scan finds: each block reads as its part of the whole stream.
TEST(ScanBorders, BordersAreWhereTheReaderStartsRecords) {
  const BorderCase cases[] = {
      {"PIR", "pir", BlockRule::pir, {">", "*", "\n", "A", "C", " ", "\r", "\n>", "x"}},
      {"NBRF", "nbrf", BlockRule::nbrf, {">", ">P1;", "*", "\n", "A", "1", " ", "\r", "\n>", "t"}},
      {"SSA", "ssa1", BlockRule::fasta, {">", "\n", "%0 ", "%1 ", "%", "#", "# c", "A", " ", "\r", "\n>"}},
      {"raw", "raw", BlockRule::raw, {"\n", "\r", "A", "C", " ", "\r\n", "\n\n"}},
      {"how", "how", BlockRule::how, {"\n", "\r", "ACGT", "..", " ", "\t", "3 ", "12", "0", "\n  2 r c\n", "x"}},
      {"free", "free", BlockRule::free, {"\n", "\r", "A", "C", " ", "\t", "\n\n", "\n \n", "1"}},
  };
  // A fixed seed with plain remainders gives the same texts on every platform, so a failure can be
  // repeated. The cases draw from one generator in turn, so changing a case also changes the texts
  // of those after it.
  std::mt19937 random(28);
  for (const BorderCase& c : cases) {
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      // From 0 to 39 tokens, so empty texts are tried as well.
      const int tokens = static_cast<int>(random() % 40);
      for (int k = 0; k < tokens; ++k) text += c.tokens[random() % c.tokens.size()];
      ASSERT_EQ(upToLastRecord(readInPieces(text, c.format, bordersOf(c.rule, text, 1))),
                upToLastRecord(readThrough(text, c.format, 0)))
          << c.description << " of '" << text << "'";
    }
  }
}

// The same over texts of many 64-byte blocks, with parts of records longer
// than a block and the bytes the scans look for at every place in one:
// the borders found a byte at a time read as the stream, and those found in
// larger steps are the last of them in the bytes fed.
TEST(ScanBorders, BordersOfLongTextsAreWhereTheReaderStartsRecords) {
  // A run of 70 letters is longer than 64 bytes, so wherever it lands it crosses from one 64-byte
  // block into the next.
  const std::string letters(70, 'A');
  const BorderCase cases[] = {
      {"PIR", "pir", BlockRule::pir, {">", "*", "\n", "AC", letters, "title words", "\n>", "x"}},
      {"NBRF", "nbrf", BlockRule::nbrf, {">", ">P1;", "*", "\n", "AC", letters, "t >x", "\n>", "t"}},
      {"free", "free", BlockRule::free, {"\n", "\r", "AC", letters, " ", "\t", "\n\n", "\n \n", "1"}},
  };
  std::mt19937 random(64);
  for (const BorderCase& c : cases) {
    for (int round = 0; round < 400; ++round) {
      std::string text;
      const int tokens = static_cast<int>(random() % 200);
      for (int k = 0; k < tokens; ++k) text += c.tokens[random() % c.tokens.size()];
      const std::vector<std::size_t> every = bordersOf(c.rule, text, 1);
      // Fed in larger steps, the scan gives after each the last border of
      // the bytes so far (each is known once the byte after it is there).
      for (std::size_t step : {std::size_t{37}, std::size_t{64}, std::max<std::size_t>(text.size(), 1)}) {
        // Works out from the byte-by-byte borders what larger steps should give. With borders 6
        // and 12 in 16 bytes, steps of 10 see 6 after 10 bytes and 12 after 16, while a single
        // step of 64 sees only 12.
        std::vector<std::size_t> expected;
        for (std::size_t fed = 0; fed < text.size();) {
          fed = std::min(text.size(), fed + step);
          // The borders are in rising order, so the last one kept is the greatest below the bytes
          // fed. One exactly at that place is left for the next step.
          std::optional<std::size_t> lastBefore;
          for (std::size_t at : every)
            if (at < fed) lastBefore = at;
          if (lastBefore && (expected.empty() || expected.back() != *lastBefore)) expected.push_back(*lastBefore);
        }
        ASSERT_EQ(bordersOf(c.rule, text, step), expected) << c.description << " of '" << text << "', in steps of " << step;
      }
      ASSERT_EQ(upToLastRecord(readInPieces(text, c.format, every)), upToLastRecord(readThrough(text, c.format, 0)))
          << c.description << " of '" << text << "'";
    }
  }
}

// The count of line ends, 16 bytes at a time, at every length about the
// blocks and past the 255 blocks a lane counts before it is added up.
TEST(RecordsAbout, CountsEveryLineEnd) {
  std::mt19937 random(7);
  // A lane of one byte counts to 255, and 255 blocks of 16 bytes are 4080, so 4079 to 4081 lie
  // about the point where the lanes must be added up. 70000 bytes go through that point many
  // times, and 0 to 31 try texts with few or no whole blocks.
  for (std::size_t size : {0, 1, 15, 16, 17, 31, 4079, 4080, 4081, 9000, 70000}) {
    for (const char* kind : {"random", "all line ends"}) {
      // Nothing but line ends is the hardest case for the lanes, since each of them then counts in
      // every block and reaches its limit soonest.
      std::string text(size, '\n');
      if (std::string_view(kind) == "random")
        for (char& c : text) c = "\nA\r>"[random() % 4];
      const auto expected = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
      // The raw rule counts line ends and the FASTA rule counts '>', so one text checks two
      // counts; in the text of line ends only, the second must be 0.
      EXPECT_EQ(recordsAbout(BlockRule::raw, text), expected) << kind << " of " << size;
      EXPECT_EQ(recordsAbout(BlockRule::fasta, text),
                static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '>')))
          << kind << " of " << size;
    }
  }
}
