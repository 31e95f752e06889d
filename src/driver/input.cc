#include "driver/input.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/diag.h"
#include "driver/format_guess.h"
#include "driver/indexed_reader.h"
#include "driver/shard.h"
#include "driver/source.h"
#include "driver/text_check.h"
#include "driver/formats.h"
#include "formats/annotated/gff3.h"
#include "formats/annotated/paint.h"

namespace {

// How far into an operand its format is looked for at most.
constexpr std::size_t kFormatLook = 1 << 16;
// The first block of an operand read in blocks; the next ones double up to
// the size asked for, so the first pieces come out as soon as on one thread.
constexpr std::size_t kFirstBlock = 1 << 14;
// An operand whose first record runs past this is read record by record (at
// most the reader's buffer: see CharReader::lookahead).
constexpr std::size_t kLongRecord = 1 << 17;
// The most bytes one read for a block asks for past the block's size (a
// record longer than a block is read so many at a time).
constexpr std::size_t kBlockRead = 1 << 17;

bool isStandardInput(const std::string& operand) { return operand.empty() || operand == "-"; }

// Every operand stays open from the start of the run to its turn; a run over
// more files than the default limit of descriptors asks for the hard limit.
void allowOpenFiles(std::size_t count) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < count + 64) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// An operand read in blocks: the scan for record borders, and the bytes
// taken from its reader that no block has yet. They are read straight into
// the string that becomes the next block; only the part of a record cut at
// a block's end is copied, to the start of the next.
struct BlockCutting {
  BorderScan scan;
  std::string buffer;            // a free first byte, then the bytes (see RecordBlock), then room
  std::size_t filled = 0;        // how much of `buffer` is that byte and the bytes
  std::size_t scanned = 0;       // how far the scan has gone in the bytes
  std::optional<Border> border;  // the last border in them
  std::uint64_t line = 0;        // lines before them
  std::uint32_t blocks = 0;      // blocks cut so far
};

}  // namespace

bool isInputFormat(std::string_view format) { return findReader(format).has_value(); }

std::vector<std::string_view> inputFormatNames() { return formatNames(Direction::input); }

struct RecordStream::Operand {
  std::string name;                      // as given ("-" for standard input)
  std::optional<Source> source;          // an operand of the run (none for a stream given in memory)
  CharReader* in = nullptr;              // the plain bytes, once started
  bool repeatsStandardInput = false;     // standard input given a second time: already at its end
  FastqContext fastq;                    // the lines read so far and the first fault (FASTQ)

  void setName(std::string text) {
    name = std::move(text);
    fastq.source = name == "-" ? "standard input" : name;
  }

  std::optional<std::string> firstLine;  // its first line with text (its start), once reading began
  bool gaveRecords = false;

  // Keeps the start of the first line with text, from the bytes the reader
  // is about to take anyway; a line longer than any known start is cut.
  void lookAtStart() {
    std::span<const char> w = in->window();
    firstLine.emplace(firstLineOf(std::string_view(w.data(), w.size())).substr(0, 64));
  }
  Gff3Input gff3;                        // what a GFF3 input holds of its head
  std::optional<std::uint64_t> size;     // bytes of a regular file
  std::uint64_t bytesWhenFinished = 0;   // bytes taken from an operand of unknown size
  bool emptyShard = false;               // --shard: no record begins in this operand's range
  bool ended = false;                    // read to its end and found sound: no more records

  // Finishes the operand (once) and ends the run with "Cannot read" when
  // it was not read soundly to its end.
  void finishOrFail() {
    if (source) {
      if (std::optional<std::uint64_t> taken = source->bytesRead()) bytesWhenFinished = *taken;
      if (!source->finish()) fail(2, "Cannot read %s: %s\n", name.c_str(), source->failure().c_str());
    } else if (in->error() != 0) {
      fail(2, "Cannot read %s: %s\n", name.c_str(), std::strerror(in->error()));
    }
  }
  std::string_view format;               // found from its first bytes (no -I); "" until then

  // Read through its index: the pieces of the file the run needs, each
  // read by the format's reader as the file would be.
  std::unique_ptr<IndexedReader> indexed;
  std::string chunk;
  std::optional<CharReader> chunkReader;
  bool chunkStretched = false;

  std::optional<BlockCutting> cutting;  // read in blocks (readInBlocks)
  bool blocksDecided = false;  // whether `cutting` was chosen or not
};

RecordStream::RecordStream(const std::vector<std::string>& operands, std::string_view format,
                           const Alphabet& alphabet, FeatureKeyTable& keys,
                           std::optional<Shard> shard)
    : alphabet_(alphabet), keys_(keys), shard_(shard), formatName_(format) {
  chooseReader(format);
  if (!fromContent_ && keys_.empty()) setUpFeatureKeys(keys_, format);
  if (shard_ && reader_ != nullptr && !recordStartOf(format))
    fail(1, "--shard needs FASTA, FASTQ, tab or GenBank input\n");
  std::vector<std::string> names = operands;
  if (names.empty()) names.emplace_back("-");
  allowOpenFiles(names.size());
  // Output appended to one of its own inputs would be read again and grow
  // until the disk is full.
  struct stat output;
  const bool outputIsFile = ::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode);
  bool standardInputSeen = false;
  for (const std::string& name : names) {
    auto operand = std::make_unique<Operand>();
    operand->setName(isStandardInput(name) ? "-" : name);
    if (isStandardInput(name)) {
      operand->repeatsStandardInput = standardInputSeen;
      standardInputSeen = true;
    }
    operand->source.emplace(name);  // ends the run when it cannot be opened
    if (outputIsFile && operand->source->isFile(output))
      fail(2, "%s: input file is output file\n", operand->name.c_str());
    operand->gff3.fileName = operand->name;
    operand->size = operand->source->size();
    if (shard_ && !operand->source->plainFile()) fail(1, "--shard needs a plain file: %s\n", operand->name.c_str());
    if (shard_ && fromContent_) {
      // The rule a shard is cut by depends on the format: found before
      // anything is read.
      findFormat(*operand);
      if (!recordStartOf(operand->format)) fail(1, "--shard needs FASTA, FASTQ, tab or GenBank input\n");
    }
    operands_.push_back(std::move(operand));
  }
}

RecordStream::RecordStream(CharReader& in, std::string_view format, const Alphabet& alphabet,
                           FeatureKeyTable& keys)
    : alphabet_(alphabet), keys_(keys), formatName_(format) {
  chooseReader(format);
  if (!fromContent_ && keys_.empty()) setUpFeatureKeys(keys_, format);
  auto operand = std::make_unique<Operand>();
  operand->setName("-");
  operand->gff3.fileName = operand->name;
  operand->in = &in;
  operands_.push_back(std::move(operand));
  startNextOperand();
}

void RecordStream::chooseReader(std::string_view format) {
  fromContent_ = isFormatFromContent(format);
  reader_ = nullptr;
  readerName_ = {};
  if (std::optional<Found<ReaderEntry>> found = findReader(format)) {
    reader_ = found->entry;
    readerName_ = found->name;
  }
}

RecordStream::~RecordStream() = default;

void RecordStream::findFormat(Operand& operand) {
  std::string head;
  std::function<std::string_view(std::size_t)> look;
  if (operand.in != nullptr) {
    // Looked at in the stream and left there for the reader (standard
    // input included).
    look = [&operand](std::size_t n) { return operand.in->lookahead(n); };
  } else {
    // A shard starts in the middle of the file: its start is read apart.
    const int fd = *operand.source->plainFile();
    look = [fd, &head](std::size_t n) {
      head.resize(n);
      ssize_t got = ::pread(fd, head.data(), n, 0);
      head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      return std::string_view(head);
    };
  }
  operand.format = formatFromContent(look, kFormatLook);
}

// Starts the operand at current_; false when there is none left.
bool RecordStream::startNextOperand() {
  if (current_ >= operands_.size()) return false;
  Operand& operand = *operands_[current_];
  if (operand.in == nullptr && shard_) {
    int fd = *operand.source->plainFile();
    const std::string_view rule = fromContent_ ? operand.format : std::string_view(formatName_);
    ByteRange range = shardRange(fd, *operand.size, *shard_, *recordStartOf(rule));
    operand.in = &operand.source->startRange(range.begin, range.end);
    operand.emptyShard = range.begin == range.end;
    // Borders between FASTQ records are sound only in four-line records.
    if (shard_->count > 1) operand.fastq.lines = FastqLines::oneEach;
  }
  if (operand.in == nullptr && plan_ != nullptr && operand.source && !isStandardInput(operand.name)) {
    const std::optional<Found<ReaderEntry>> fasta = findReader("fasta"), fastq = findReader("fastq");
    using Kind = IndexedReader::Kind;
    std::optional<Kind> kind;
    if (fromContent_) kind = Kind::either;
    else if (reader_ == fasta->entry) kind = Kind::fasta;
    else if (reader_ == fastq->entry) kind = Kind::fastq;
    if (kind) operand.indexed = IndexedReader::open(operand.name, *plan_, *kind);
    if (operand.indexed) {
      // An index fits only a file that starts as it says: its format.
      if (fromContent_) operand.format = operand.indexed->fastq() ? fastq->name : fasta->name;
      operand.chunkReader.emplace(CharReader::fromString(""));
      operand.in = &*operand.chunkReader;
    }
  }
  if (operand.in == nullptr) operand.in = &operand.source->start();
  if (fromContent_) {
    // Each operand is read by the reader its own first bytes call for.
    if (operand.format.empty()) findFormat(operand);
    std::optional<Found<ReaderEntry>> found = findReader(operand.format);
    reader_ = found->entry;
    readerName_ = found->name;
    if (keys_.empty()) setUpFeatureKeys(keys_, readerName_);
  }
  started_ = true;
  return true;
}

// The next record of an operand read through its index.
bool RecordStream::readIndexed(Operand& operand, Sequence& record) {
  for (;;) {
    if (operand.chunkReader->eof()) {
      std::optional<IndexedReader::Chunk> chunk = operand.indexed->next();
      if (!chunk) return false;
      operand.chunk = std::move(chunk->bytes);
      operand.chunkStretched = chunk->stretched;
      operand.chunkReader.emplace(CharReader::fromString(operand.chunk));
      operand.in = &*operand.chunkReader;
    }
    ReadContext context{alphabet_, &keys_, *operand.in, operand.fastq, operand.gff3, readerName_,
                        operand.gaveRecords ? RecordsRead::some : RecordsRead::none, !operand.gaveRecords};
    if (!reader_->read(context, record)) {
      if (!operand.fastq.error.empty()) fail(2, "%s\n", operand.fastq.error.c_str());
      continue;
    }
    if (operand.chunkStretched && operand.chunkReader->eof() && !operand.indexed->fill(record))
      fail(2, "Cannot read %s: the index %s.fai does not match it\n", operand.name.c_str(), operand.name.c_str());
    return true;
  }
}

void RecordStream::finishCurrent() {
  Operand& operand = *operands_[current_];
  operand.finishOrFail();
  // A format the user chose is questioned when the operand starts like
  // another; a format found from the start only where that start is shared.
  if (operand.firstLine) {
    OperandLook look{operand.name, *operand.firstLine,
                     operand.gaveRecords ? RecordsRead::some : RecordsRead::none};
    std::optional<std::string> text =
        fromContent_ ? foundFormatWarning(readerName_, look) : formatGuessWarning(readerName_, look);
    if (text) warn("readInput", "%s", text->c_str());
  }
  ++current_;
  started_ = false;
}

// Binary data read as a text format would come out as records of garbage.
// FASTQ is left to its reader, which proves every record (a header that
// begins with '@', quality characters from '!' to '~') and says on which
// line one is not sound.
void RecordStream::refuseBinary(Operand& operand) const {
  if (std::optional<Found<ReaderEntry>> fastq = findReader("fastq"); fastq && fastq->entry == reader_) return;
  std::span<const char> w = operand.in->window();
  if (std::optional<NotText> bad = notText(std::string_view(w.data(), w.size())))
    fail(2, "%s does not look like %.*s (byte 0x%02X at offset %llu)\n", operand.fastq.source.c_str(),
         static_cast<int>(readerName_.size()), readerName_.data(), bad->byte,
         static_cast<unsigned long long>(bad->offset));
}

bool RecordStream::readFromCurrent(Sequence& record) {
  Operand& operand = *operands_[current_];
  if (operand.emptyShard || operand.ended) return false;
  if (operand.indexed) return readIndexed(operand, record);
  if (!operand.firstLine) {
    operand.lookAtStart();
    refuseBinary(operand);
  }
  ReadContext context{alphabet_, &keys_, *operand.in, operand.fastq, operand.gff3, readerName_,
                      operand.gaveRecords ? RecordsRead::some : RecordsRead::none, !operand.gaveRecords};
  while (reader_->read(context, record)) {
    if (reader_->trailingEmpty == TrailingEmpty::dropped && record.length == 0 && operand.in->eof()) return false;
    // The record ran to the end of the input, which a read error or a cut
    // or corrupt compressed stream also looks like; and the last record of a
    // compressed stream is checked only by the stream's end. Such a record
    // is handed on only once the input proves sound, else nothing of it is
    // written. (Looking ahead waits for the decoder, never on a terminal,
    // and leaves the reader as it was.)
    if (operand.in->eof()) {
      operand.finishOrFail();
      operand.ended = true;  // the reader met the end: it would read no more
    } else if (operand.source && operand.source->decoded() && operand.in->lookahead(1).empty()) {
      operand.finishOrFail();
    }
    operand.gaveRecords = true;
    if (record.codes.size() > kLongestRecord) refuseOverlongRecord(record.name, record.codes.size());
    const bool annotated = annotation_ != nullptr && attachFeatures(record, *annotation_);
    if ((annotated || reader_->followUp == FollowUp::paint) && painting_ == Painting::drawn)
      paintFeatures(record);
    return true;
  }
  if (!operand.fastq.error.empty()) {
    // A damaged archive is reported as such, before what the reader made of it.
    if (operand.source && !operand.source->finish())
      fail(2, "Cannot read %s: %s\n", operand.name.c_str(), operand.source->failure().c_str());
    fail(2, "%s\n", operand.fastq.error.c_str());
  }
  return false;
}

bool RecordStream::next(Sequence& record) {
  if (reader_ == nullptr && !fromContent_) return false;  // an unknown format reads nothing
  // Moves the records held back to ready_, the oldest to be given first.
  auto releasePending = [this] {
    for (std::size_t k = pending_.size(); k-- > 0;) {
      ready_.push_back(std::move(pending_[k]));
      readyFrom_.push_back(pendingFrom_[k]);
    }
    pending_.clear();
    pendingFrom_.clear();
  };
  for (;;) {
    if (!ready_.empty()) {
      record = std::move(ready_.back());
      last_ = readyFrom_.back();
      ready_.pop_back();
      readyFrom_.pop_back();
      break;
    }
    if (!started_ && !startNextOperand()) {
      // The end: records held back can no longer be taken away.
      if (pending_.empty()) return false;
      releasePending();
      continue;
    }
    Operand& operand = *operands_[current_];
    if (operand.repeatsStandardInput && operand.in->eof()) {
      // Standard input once more adds no record, and takes back the last
      // record read when it has no positions, as a tab or raw input that
      // ends on a line end does with its own last record.
      if (reader_->trailingEmpty == TrailingEmpty::dropped && !pending_.empty()) {
        pending_.pop_back();
        pendingFrom_.pop_back();
      }
      finishCurrent();
      continue;
    }
    if (!readFromCurrent(record)) {
      finishCurrent();
      if (blockBytes_ != 0) return false;  // cutBlock starts the next operand
      continue;
    }
    last_ = current_;
    if (reader_->trailingEmpty == TrailingEmpty::kept) break;
    // A record of no positions may still be taken back by a later operand
    // that reads standard input again: hold it while such operands remain.
    std::size_t takers = 0;
    for (std::size_t k = current_ + 1; k < operands_.size(); ++k)
      if (operands_[k]->repeatsStandardInput) ++takers;
    if (record.length != 0 || takers == 0) {
      if (pending_.empty()) break;
      ready_.push_back(std::move(record));
      readyFrom_.push_back(current_);
      releasePending();
      continue;
    }
    pending_.push_back(std::move(record));
    pendingFrom_.push_back(current_);
    if (pending_.size() > takers) {
      ready_.push_back(std::move(pending_.front()));
      readyFrom_.push_back(pendingFrom_.front());
      pending_.erase(pending_.begin());
      pendingFrom_.erase(pendingFrom_.begin());
    }
  }
  if (reader_->followUp == FollowUp::number) record.name = std::to_string(++number_);
  return true;
}

void RecordStream::attach(Gff3Annotation& annotation) { annotation_ = &annotation; }

void RecordStream::readInBlocks(std::size_t blockBytes) {
  if (shard_ || plan_ != nullptr || annotation_ != nullptr || blockBytes == 0) return;
  for (const std::unique_ptr<Operand>& operand : operands_)
    if (operand->repeatsStandardInput) return;
  blockBytes_ = blockBytes;
}

BlockCut RecordStream::cutBlock(RecordBlock& block, MessageSink& said) {
  divertMessages(&said);
  BlockCut cut = BlockCut::end;
  try {
    cut = cutFromCurrent(block, said);
  } catch (const DivertedFailure&) {
    cut = BlockCut::end;
  }
  divertMessages(nullptr);
  return cut;
}

BlockCut RecordStream::cutFromCurrent(RecordBlock& block, MessageSink& said) {
  if (blockBytes_ == 0) {
    // Not read in blocks: next() reads every operand, and says false at the
    // end of the last.
    if (recordsOnlyGiven_) return BlockCut::end;
    recordsOnlyGiven_ = true;
    return BlockCut::records;
  }
  if (!started_ && !startNextOperand()) return BlockCut::end;
  Operand& operand = *operands_[current_];
  if (!operand.blocksDecided) {
    // Before any record of it is read: the operand goes in blocks or record
    // by record. Its start is looked at first, as reading does.
    operand.blocksDecided = true;
    const std::optional<BlockRule> rule = blockRuleOf(reader_);
    if (rule && !operand.indexed && !operand.emptyShard && !operand.firstLine) {
      operand.lookAtStart();
      refuseBinary(operand);
      // A first record longer than the look ahead (a chromosome) is read
      // record by record: a block of it would only be copied about, and its
      // records, as a genome's, are read faster on one thread.
      const std::string_view head = operand.in->lookahead(kLongRecord);
      BorderScan probe;
      probe.rule = *rule;
      std::size_t scanned = 0;
      if (head.size() < kLongRecord || scanBorders(probe, head, scanned))
        operand.cutting.emplace().scan.rule = *rule;
    }
  }
  if (!operand.cutting) return BlockCut::records;
  BlockCutting& cutting = *operand.cutting;
  if (!operand.firstLine) {
    operand.lookAtStart();
    refuseBinary(operand);
  }
  const std::size_t target = std::min(blockBytes_, kFirstBlock << std::min<std::uint32_t>(cutting.blocks, 20));
  // A block ends at a border with bytes after it: the record that runs to
  // the operand's end is read in its last block, which checks the stream
  // before handing it on (see BlockRecords).
  bool atEnd = false;
  // The buffer's first byte is the reader's room for a push-back. Its room
  // past the bytes is grown only when a read needs more: what a string had
  // already is reused as it is (growing it fills the new room first).
  if (cutting.filled == 0) {
    if (cutting.buffer.empty()) cutting.buffer.resize(1);
    cutting.buffer[0] = '\0';
    cutting.filled = 1;
  }
  auto taken = [&cutting] { return cutting.filled - 1; };
  while (taken() < target || !cutting.border || cutting.border->at >= taken()) {
    // Up to the block's size, then on (to a border with bytes after it) in
    // steps of at most the block's size: a block holds about what was asked.
    const std::size_t ask = std::max(taken() < target ? target - taken() : 0, std::min(target, kBlockRead));
    if (cutting.buffer.size() < cutting.filled + ask) cutting.buffer.resize(cutting.filled + ask);
    const std::size_t got = operand.in->readInto(cutting.buffer.data() + cutting.filled, ask);
    if (got == 0) {
      atEnd = true;
      break;
    }
    cutting.filled += got;
    if (std::optional<Border> border =
            scanBorders(cutting.scan, std::string_view(cutting.buffer.data() + 1, taken()), cutting.scanned))
      cutting.border = border;
  }
  // The block takes the buffer; the bytes past its border go on in the
  // string the block had before.
  cutting.buffer.resize(cutting.filled);
  cutting.filled = 0;
  block.bytes.swap(cutting.buffer);
  block.line = cutting.line;
  block.numbered = number_ + cutting.line;  // raw and free: cutting.line counts records
  if (!atEnd) {
    const Border border = *cutting.border;
    const std::size_t rest = block.bytes.size() - (1 + border.at);
    if (cutting.buffer.size() < 1 + rest) cutting.buffer.resize(1 + rest);
    cutting.buffer[0] = '\0';
    std::memcpy(cutting.buffer.data() + 1, block.bytes.data() + 1 + border.at, rest);
    cutting.filled = 1 + rest;
    block.bytes.resize(1 + border.at);
    cutting.scanned -= border.at;
    cutting.line = border.lines;
    cutting.border.reset();
  }
  block.operand = current_;
  block.reader = reader_;
  block.readerName = readerName_;
  block.alphabet = &alphabet_;
  block.source = operand.fastq.source;
  block.fastqLines = operand.fastq.lines;
  block.first = cutting.blocks == 0;
  block.decoded = operand.source && operand.source->decoded();
  block.end.reset();
  ++cutting.blocks;
  if (atEnd) {
    // The operand is read: its check goes to the end of the block, where the
    // block's reader tells it (see BlockRecords).
    OperandEnd& end = block.end.emplace();
    MessageSink check;
    divertMessages(&check);
    try {
      operand.finishOrFail();
    } catch (const DivertedFailure&) {
    }
    divertMessages(&said);
    end.failure = std::move(check.failure);
    end.name = operand.name;
    end.firstLine = operand.firstLine.value_or("");
    end.fromContent = fromContent_;
    if (reader_->followUp == FollowUp::number)
      number_ += cutting.line + recordsOfLastBlock(cutting.scan, std::string_view(block.bytes).substr(1), cutting.line);
    operand.cutting.reset();
    operand.ended = true;
    ++current_;
    started_ = false;
  }
  return BlockCut::block;
}

void RecordStream::refuseUnsound(std::size_t k) {
  Operand& operand = *operands_[k];
  if (operand.source && !operand.source->finish())
    fail(2, "Cannot read %s: %s\n", operand.name.c_str(), operand.source->failure().c_str());
}

const std::string& RecordStream::operandName(std::size_t k) const { return operands_[k]->name; }

std::string_view RecordStream::operandFormat(std::size_t k) const {
  // Found from its first bytes once it was started (see findFormat).
  return fromContent_ ? operands_[k]->format : readerName_;
}

void readAnnotation(const std::string& file, Gff3Annotation& annotation, FeatureKeyTable& keys, int threads) {
  Source source(file);  // ends the run when it cannot be opened
  Gff3Reading how{.threads = threads};
  // The tests make the chunks small, so that their annotations span several.
  if (const char* test = std::getenv("SEQCUT_GFF_CHUNK_BYTES"))
    if (const long long bytes = std::atoll(test); bytes > 0) how.chunkBytes = static_cast<std::size_t>(bytes);
  readGff3Annotation(annotation, keys, source.start(), source.name(), how);
  if (!source.finish()) fail(2, "Cannot read %s: %s\n", source.name().c_str(), source.failure().c_str());
}

InputPosition RecordStream::position() const {
  InputPosition position;
  std::uint64_t total = 0;
  bool known = true;
  for (std::size_t k = 0; k < operands_.size(); ++k) {
    const Operand& operand = *operands_[k];
    if (!operand.source) {
      known = false;
      continue;
    }
    if (operand.size) {
      total += *operand.size;
    } else {
      known = false;
    }
    if (k < current_) {
      position.bytesRead += operand.size ? *operand.size : operand.bytesWhenFinished;
    } else if (k == current_ && started_) {
      position.bytesRead += operand.source->bytesRead().value_or(operand.bytesWhenFinished);
    }
  }
  if (known) position.totalBytes = total;
  return position;
}
