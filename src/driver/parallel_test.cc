#include "driver/parallel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace {

// fail() ends the process; here it throws, after the hook has seen the status.
struct RunFailed {
  int status;
};
void throwOnFailure(int status) { throw RunFailed{status}; }
struct ThrowOnFailure {
  ThrowOnFailure() { onFailure(throwOnFailure); }
  ~ThrowOnFailure() { onFailure(nullptr); }
};

// ---- emitBatch: one batch in the one-thread order ------------------------

struct RecordPart {
  std::string read, cut, output;
  std::optional<int> readFails, cutFails;
};

struct EmitCase {
  const char* description;
  std::vector<RecordPart> records;
  std::string afterLast;
  std::optional<int> afterLastFails;
  std::string out, err;
  Emitted emitted;
  int status;  // of the failure, when it failed
};

CutBatch batchOf(const EmitCase& c) {
  CutBatch batch;
  for (const RecordPart& part : c.records) {
    BatchRecord& record = batch.records.emplace_back();
    record.read.text = part.read;
    if (part.readFails) record.read.failure = MessageSink::Failure{*part.readFails, "read"};
    record.cut.text = part.cut;
    if (part.cutFails) record.cut.failure = MessageSink::Failure{*part.cutFails, "cut"};
    batch.output += part.output;
    record.outputEnd = batch.output.size();
  }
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
    MessageSink::Failure failure{0, {}};
    divertMessages(&err);
    Emitted emitted = emitBatch(batch, out, failure);
    divertMessages(nullptr);
    EXPECT_EQ(out.text(), c.out) << c.description;
    EXPECT_EQ(err.text, c.err) << c.description;
    EXPECT_EQ(emitted, c.emitted) << c.description;
    if (c.emitted == Emitted::failed) {
      EXPECT_EQ(failure.status, c.status) << c.description;
    }
  }
}

TEST(EmitBatch, StopsAfterTheRecordOnceOutputHasFailed) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string big(1 << 17, 'A');  // more than the writer's buffer
  CharWriter out(fd);
  EmitCase c{"", {{"r0\n", "", big, std::nullopt, std::nullopt}, {"r1\n", "", "B", std::nullopt, std::nullopt}},
             "end\n", std::nullopt, "", "", Emitted::whole, 0};
  CutBatch batch = batchOf(c);
  MessageSink err;
  MessageSink::Failure failure{0, {}};
  divertMessages(&err);
  EXPECT_EQ(emitBatch(batch, out, failure), Emitted::outputFailed);
  divertMessages(nullptr);
  EXPECT_EQ(err.text, "r0\n");
  ::close(fd);
}

// ---- runParallel against the one-thread loop ------------------------------

// A run of made-up records: reading warns on some, cutting on others, some
// pieces are larger than a writer's buffer, and either side may fail.
struct Script {
  const char* description;
  std::uint32_t workers;
  std::size_t records;
  std::size_t perBatch;
  std::size_t readWarnEvery;
  std::size_t cutWarnEvery;
  std::optional<std::size_t> readFailsAt;  // asked for this record, reading fails
  std::optional<std::size_t> cutFailsAt;   // cutting this record fails half-way
};

std::string pieceOf(std::size_t i) {
  return "r" + std::to_string(i) + " " + std::string(i % 97 == 0 ? 70000 : i % 5, 'A') + "\n";
}

struct Result {
  std::string out, err;
  std::optional<int> status;
};

// What the one-thread loop writes: read a record, cut it, and so on.
Result oneThread(const Script& s) {
  Result r;
  for (std::size_t i = 0;; ++i) {
    if (s.readFailsAt == i) {
      r.status = 2;
      return r;
    }
    if (i == s.records) {
      r.err += "read warning: the end\n";
      return r;
    }
    if (i % s.readWarnEvery == 0) r.err += "read warning: record " + std::to_string(i) + "\n";
    if (s.cutFailsAt == i) {
      r.out += "half\n";
      r.status = 3;
      return r;
    }
    if (i % s.cutWarnEvery == 0) r.err += "cut warning: r" + std::to_string(i) + "\n";
    r.out += pieceOf(i);
  }
}

ParallelStage stageOf(const Script& s, std::atomic<std::size_t>& read) {
  ParallelStage stage;
  stage.workers = s.workers;
  stage.recordsPerBatch = s.perBatch;
  stage.next = [&s, &read](Sequence& record) {
    const std::size_t i = read.load();
    if (s.readFailsAt == i) fail(2, "cannot read\n");
    if (i == s.records) {
      warn("read", "the end\n");
      return false;
    }
    if (i % s.readWarnEvery == 0) warn("read", "record %zu\n", i);
    record.name = "r" + std::to_string(i);
    record.length = static_cast<std::uint32_t>(i % 50);
    read.store(i + 1);
    return true;
  };
  stage.makeCutter = [&s](CharWriter& out) {
    return RecordCutter([&s, &out](SequenceSet& one) {
      const Sequence& record = one.sequences.front();
      const std::size_t i = std::stoul(record.name->substr(1));
      if (s.cutFailsAt == i) {
        out.write("half\n");
        fail(3, "cannot cut %s\n", record.name->c_str());
      }
      if (i % s.cutWarnEvery == 0) warn("cut", "%s\n", record.name->c_str());
      out.write(pieceOf(i));
    });
  };
  return stage;
}

Result parallel(const Script& s) {
  std::atomic<std::size_t> read{0};
  ParallelStage stage = stageOf(s, read);
  Result r;
  CharWriter out;
  ThrowOnFailure guard;
  testing::internal::CaptureStderr();
  try {
    runParallel(stage, out);
  } catch (const RunFailed& failed) {
    r.status = failed.status;
  }
  r.err = testing::internal::GetCapturedStderr();
  r.out = out.text();
  return r;
}

TEST(RunParallel, WritesWhatOneThreadWrites) {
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
  };
  for (const Script& s : scripts) {
    Result want = oneThread(s);
    Result got = parallel(s);
    EXPECT_EQ(got.out, want.out) << s.description;
    EXPECT_EQ(got.err, want.err) << s.description;
    EXPECT_EQ(got.status, want.status) << s.description;
  }
}

// Output that can no longer be written stops the reader within the batches
// in flight, as the one-thread loop stops after the record.
TEST(RunParallel, StopsReadingOnceOutputHasFailed) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  Script s{"", 2, 100000, 4, 1000000, 1000000, std::nullopt, std::nullopt};
  std::atomic<std::size_t> read{0};
  ParallelStage stage = stageOf(s, read);
  CharWriter out(fd);
  testing::internal::CaptureStderr();
  runParallel(stage, out);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.error(), 0);
  EXPECT_LT(read.load(), 1000u);
  ::close(fd);
}

}  // namespace
