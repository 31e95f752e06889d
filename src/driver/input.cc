#include "driver/input.h"

#include <sys/resource.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/diag.h"
#include "driver/format_guess.h"
#include "driver/indexed_reader.h"
#include "driver/shard.h"
#include "driver/source.h"
#include "driver/formats.h"
#include "formats/annotated/gff3.h"
#include "formats/annotated/paint.h"

namespace {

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

  // Read through its index: the pieces of the file the run needs, each
  // read by the format's reader as the file would be.
  std::unique_ptr<IndexedReader> indexed;
  std::string chunk;
  std::optional<CharReader> chunkReader;
  bool chunkStretched = false;
};

RecordStream::RecordStream(const std::vector<std::string>& operands, std::string_view format,
                           const Alphabet& alphabet, FeatureKeyTable& keys,
                           std::optional<Shard> shard)
    : alphabet_(alphabet), keys_(keys), shard_(shard), formatName_(format) {
  if (std::optional<Found<ReaderEntry>> found = findReader(format)) {
    reader_ = found->entry;
    readerName_ = found->name;
  }
  if (keys_.empty()) setUpFeatureKeys(keys_, format);
  if (shard_ && reader_ != nullptr && !recordStartOf(format))
    fail(1, "--shard needs FASTA, FASTQ, tab or GenBank input\n");
  std::vector<std::string> names = operands;
  if (names.empty()) names.emplace_back("-");
  allowOpenFiles(names.size());
  bool standardInputSeen = false;
  for (const std::string& name : names) {
    auto operand = std::make_unique<Operand>();
    operand->setName(isStandardInput(name) ? "-" : name);
    if (isStandardInput(name)) {
      operand->repeatsStandardInput = standardInputSeen;
      standardInputSeen = true;
    }
    operand->source.emplace(name);  // ends the run when it cannot be opened
    operand->gff3.fileName = operand->name;
    operand->size = operand->source->size();
    if (shard_ && !operand->source->plainFile()) fail(1, "--shard needs a plain file: %s\n", operand->name.c_str());
    operands_.push_back(std::move(operand));
  }
}

RecordStream::RecordStream(CharReader& in, std::string_view format, const Alphabet& alphabet,
                           FeatureKeyTable& keys)
    : alphabet_(alphabet), keys_(keys) {
  if (std::optional<Found<ReaderEntry>> found = findReader(format)) {
    reader_ = found->entry;
    readerName_ = found->name;
  }
  if (keys_.empty()) setUpFeatureKeys(keys_, format);
  auto operand = std::make_unique<Operand>();
  operand->setName("-");
  operand->gff3.fileName = operand->name;
  operand->in = &in;
  operands_.push_back(std::move(operand));
  started_ = true;
}

RecordStream::~RecordStream() = default;

// Starts the operand at current_; false when there is none left.
bool RecordStream::startNextOperand() {
  if (current_ >= operands_.size()) return false;
  Operand& operand = *operands_[current_];
  if (operand.in == nullptr && shard_) {
    int fd = *operand.source->plainFile();
    ByteRange range = shardRange(fd, *operand.size, *shard_, *recordStartOf(formatName_));
    operand.in = &operand.source->startRange(range.begin, range.end);
    operand.emptyShard = range.begin == range.end;
  }
  if (operand.in == nullptr && plan_ != nullptr && operand.source && !isStandardInput(operand.name)) {
    const bool fasta = reader_ == findReader("fasta")->entry, fastq = reader_ == findReader("fastq")->entry;
    if (fasta || fastq) operand.indexed = IndexedReader::open(operand.name, *plan_, fastq);
    if (operand.indexed) {
      operand.chunkReader.emplace(CharReader::fromString(""));
      operand.in = &*operand.chunkReader;
    }
  }
  if (operand.in == nullptr) operand.in = &operand.source->start();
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
    ReadContext context{alphabet_, &keys_, *operand.in, operand.fastq, operand.gff3, readerName_};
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
  if (operand.source) operand.bytesWhenFinished = operand.source->bytesRead().value_or(0);
  bool sound = operand.source ? operand.source->finish() : operand.in->error() == 0;
  if (!sound) fail(2, "Cannot read %s\n", operand.name.c_str());
  if (operand.firstLine) {
    OperandLook look{operand.name, *operand.firstLine,
                     operand.gaveRecords ? RecordsRead::some : RecordsRead::none};
    if (std::optional<std::string> text = formatGuessWarning(readerName_, look))
      warn("readInput", "%s", text->c_str());
  }
  ++current_;
  started_ = false;
}

bool RecordStream::readFromCurrent(Sequence& record) {
  Operand& operand = *operands_[current_];
  if (operand.emptyShard) return false;
  if (operand.indexed) return readIndexed(operand, record);
  if (!operand.firstLine) operand.lookAtStart();
  ReadContext context{alphabet_, &keys_, *operand.in, operand.fastq, operand.gff3, readerName_};
  while (reader_->read(context, record)) {
    if (reader_->trailingEmpty == TrailingEmpty::dropped && record.length == 0 && operand.in->eof()) return false;
    operand.gaveRecords = true;
    const bool annotated = annotation_ != nullptr && attachFeatures(record, *annotation_);
    if ((annotated || reader_->followUp == FollowUp::paint) && painting_ == Painting::drawn)
      paintFeatures(record);
    return true;
  }
  if (!operand.fastq.error.empty()) {
    // A damaged archive is reported as such, before what the reader made of it.
    if (operand.source && !operand.source->finish()) fail(2, "Cannot read %s\n", operand.name.c_str());
    fail(2, "%s\n", operand.fastq.error.c_str());
  }
  return false;
}

bool RecordStream::next(Sequence& record) {
  if (reader_ == nullptr) return false;  // an unknown format reads nothing
  for (;;) {
    if (!ready_.empty()) {
      record = std::move(ready_.back());
      ready_.pop_back();
      break;
    }
    if (!started_ && !startNextOperand()) {
      // The end: records held back can no longer be taken away.
      if (pending_.empty()) return false;
      for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) ready_.push_back(std::move(*it));
      pending_.clear();
      continue;
    }
    Operand& operand = *operands_[current_];
    if (operand.repeatsStandardInput && operand.in->eof()) {
      // Standard input once more adds no record, and takes back the last
      // record read when it has no positions, as a tab or raw input that
      // ends on a line end does with its own last record.
      if (reader_->trailingEmpty == TrailingEmpty::dropped && !pending_.empty()) pending_.pop_back();
      finishCurrent();
      continue;
    }
    if (!readFromCurrent(record)) {
      finishCurrent();
      continue;
    }
    if (reader_->trailingEmpty == TrailingEmpty::kept) break;
    // A record of no positions may still be taken back by a later operand
    // that reads standard input again: hold it while such operands remain.
    std::size_t takers = 0;
    for (std::size_t k = current_ + 1; k < operands_.size(); ++k)
      if (operands_[k]->repeatsStandardInput) ++takers;
    if (record.length != 0 || takers == 0) {
      if (pending_.empty()) break;
      ready_.push_back(std::move(record));
      for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) ready_.push_back(std::move(*it));
      pending_.clear();
      continue;
    }
    pending_.push_back(std::move(record));
    if (pending_.size() > takers) {
      ready_.push_back(std::move(pending_.front()));
      pending_.erase(pending_.begin());
    }
  }
  if (reader_->followUp == FollowUp::number) record.name = std::to_string(++number_);
  return true;
}

void RecordStream::attach(Gff3Annotation& annotation) { annotation_ = &annotation; }

void readAnnotation(const std::string& file, Gff3Annotation& annotation, FeatureKeyTable& keys) {
  Source source(file);  // ends the run when it cannot be opened
  readGff3Annotation(annotation, keys, source.start(), source.name());
  if (!source.finish()) fail(2, "Cannot read %s\n", source.name().c_str());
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
      position.bytesRead += operand.source->bytesRead().value_or(0);
    }
  }
  if (known) position.totalBytes = total;
  return position;
}
