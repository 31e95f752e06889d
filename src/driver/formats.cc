#include "driver/formats.h"

#include <algorithm>

#include "core/diag.h"
#include "core/text.h"
#include "formats/alignment/column.h"
#include "formats/alignment/consensus.h"
#include "formats/alignment/how_lab.h"
#include "formats/alignment/phylip.h"
#include "formats/alignment/ssa.h"
#include "formats/annotated/annotation_writer.h"
#include "formats/annotated/embl.h"
#include "formats/annotated/embl_writer.h"
#include "formats/annotated/genbank.h"
#include "formats/annotated/genbank_writer.h"
#include "formats/plain/bed.h"
#include "formats/plain/fasta.h"
#include "formats/plain/nbrf.h"
#include "formats/plain/pir.h"
#include "formats/plain/raw_free.h"
#include "formats/plain/tab.h"

namespace {

// ---- Readers -------------------------------------------------------------

// Readers that take every record until the input ends.
template <void (*Read)(Sequence&, const Alphabet&, CharReader&)>
bool readEach(ReadContext& c, Sequence& record) {
  if (c.in.eof()) return false;
  Read(record, c.alphabet, c.in);
  return true;
}

// Flat files: text after the last record that names no entry is no record.
template <void (*Read)(Sequence&, const Alphabet&, const FeatureKeyTable*, CharReader&)>
bool readNamed(ReadContext& c, Sequence& record) {
  while (!c.in.eof()) {
    Read(record, c.alphabet, c.keys, c.in);
    if (record.name) return true;
  }
  return false;
}

// Free text: an operand without a byte is one record of no positions.
bool readFreeBlock(ReadContext& c, Sequence& record) {
  if (c.in.eof() && c.given == RecordsRead::some) return false;
  readFree(record, c.alphabet, c.in);
  return true;
}

// Formats whose records open with a header line: text before the first
// one is not read, and told (once: only the first record can have any); an
// input without a header line holds no record.
bool afterLeadIn(const ReadContext& c, LeadIn leadIn, const char* operation) {
  if (leadIn.skippedText)
    warn(operation, "Text before the first header line of %s is not read.\n", c.fastq.source.c_str());
  return leadIn.found;
}

bool readFastaRecord(ReadContext& c, Sequence& record) {
  if (c.in.eof()) return false;
  return afterLeadIn(c, readFasta(record, c.alphabet, c.in), "readFasta");
}
bool readPirRecord(ReadContext& c, Sequence& record) {
  if (c.in.eof()) return false;
  return afterLeadIn(c, readPir(record, c.alphabet, c.in), "readPir");
}

// "ssa" keeps track 1, "ssaN" track N.
bool readSsaTrack(ReadContext& c, Sequence& record) {
  if (c.in.eof()) return false;
  const int track = c.format.size() == 4 ? c.format[3] - '0' : 1;
  return afterLeadIn(c, readSsa(record, c.alphabet, c.in, track), "readSsa");
}

// False at the end of the input, and on a malformed record with the fault in
// c.fastq.error.
bool readFastqRecord(ReadContext& c, Sequence& record) {
  return readFastq(record, c.alphabet, c.in, c.fastq);
}
bool readNbrfRecord(ReadContext& c, Sequence& record) { return readNbrf(record, c.alphabet, c.in); }
bool readGff3Record(ReadContext& c, Sequence& record) {
  return readGff3(record, c.alphabet, *c.keys, c.in, c.gff3);
}

bool readHowRecord(ReadContext& c, Sequence& record) {
  if (c.in.eof()) return false;
  if (c.firstRecord && !afterLeadIn(c, skipHowLeadIn(c.in), "readHow")) return false;
  readHow(record, c.alphabet, c.in);
  skipWhite(c.in);  // the blanks and line ends between two records
  return true;
}

// ---- Writers -------------------------------------------------------------

using State = WriterState;

void keep(const Sequence& piece, State& s) { s.kept.sequences.push_back(piece); }
void countOnly(const Sequence&, State&) {}

void writeCount(State& s) {
  s.out.number(s.count);
  s.out.put('\n');
}
void addCount(State& whole, const State& part) { whole.count += part.count; }

void writeLength(const Sequence& piece, State& s) {
  s.out.number(piece.length);
  s.out.put('\n');
}

void writeAnnotations(const Sequence& piece, State& s) {
  if (!piece.features) return;
  for (const Feature& feature : piece.features->items) writeAnnotation(feature, s.out);
}

void writeColumnsOf(const Sequence& piece, State& s) { writeColumns(piece, s.out, ColumnLayout{}); }
void writeSkewsOf(const Sequence& piece, State& s) {
  writeColumns(piece, s.out, {.pairs = PairColumns::each});
}
void writeSparseOf(const Sequence& piece, State& s) {
  writeColumns(piece, s.out, {.indicators = IndicatorColumns::each});
}
void writeBedOf(const Sequence& piece, State& s) { writeBed(piece, s.out); }
void writeConsensusOf(const Sequence& piece, State& s) { writeConsensus(piece, s.out, s.widthOr(60)); }
void writeFastaOf(const Sequence& piece, State& s) { writeFasta(piece, s.out, s.lineWidthOr(60)); }
void writeFastqOf(const Sequence& piece, State& s) { writeFastq(piece, s.out); }
void writeGenbankOf(const Sequence& piece, State& s) { writeGenbank(piece, s.out); }
void writeEmblOf(const Sequence& piece, State& s) { writeEmbl(piece, s.out); }
void writeHowOf(const Sequence& piece, State& s) { writeHow(piece, s.out, s.widthOr(80)); }
void writeLabOf(const Sequence& piece, State& s) { writeLab(piece, s.out, 60); }
void writeNbrfOf(const Sequence& piece, State& s) { writeNbrf(piece, s.out, s.lineWidthOr(60)); }
void writePirOf(const Sequence& piece, State& s) { writePir(piece, s.out, s.lineWidthOr(60)); }
void writeRawOf(const Sequence& piece, State& s) { writeRaw(piece, s.out); }
void writeSsaOf(const Sequence& piece, State& s) {
  writeSsa(piece, s.out, BlockLayout::sequential, s.widthOr(80), 10);
}
void writeSsaiOf(const Sequence& piece, State& s) {
  writeSsa(piece, s.out, BlockLayout::interleaved, s.widthOr(80), 10);
}
void writeTabOf(const Sequence& piece, State& s) { writeTab(piece, s.out); }
void writeGff3Of(const Sequence& piece, State& s) {
  s.gff3.width = s.widthOr(60);
  writeGff3(piece, s.gff3);
}
void finishGff3Of(State& s) { finishGff3(s.gff3, s.out); }
void tallyOf(const Sequence& piece, State& s) { tallyPiece(piece, s.operand, s.stats); }
void finishStats(State& s) { writeStats(s.stats, s.out); }
void finishPhylip(State& s) { writePhylip(s.kept, s.out, BlockLayout::sequential, s.widthOr(60), 10); }
void finishPhylipi(State& s) { writePhylip(s.kept, s.out, BlockLayout::interleaved, s.widthOr(60), 10); }

// ---- The table -----------------------------------------------------------

using F = FollowUp;
using T = TrailingEmpty;
using D = Delivery;
using A = AssignmentLine;

using R = RecordStart;

constexpr ReaderEntry kReadTab{readEach<readTab>, F::none, T::dropped, R::line, "", "tab"};
constexpr ReaderEntry kReadFasta{readFastaRecord, F::none, T::kept, R::fastaHeader, ">", "FASTA"};
constexpr ReaderEntry kReadFastq{readFastqRecord, F::none, T::kept, R::fastqHeader, "@", "FASTQ"};
constexpr ReaderEntry kReadGenbank{readNamed<readGenbank>, F::paint, T::kept, R::genbankLocus, "LOCUS",
                                   "GenBank"};
constexpr ReaderEntry kReadEmbl{readNamed<readEmbl>, F::paint, T::kept, std::nullopt, "ID   ", "EMBL"};
constexpr ReaderEntry kReadGff3{readGff3Record, F::paint, T::kept, std::nullopt, "##gff-version", "GFF3"};
constexpr ReaderEntry kReadPir{readPirRecord, F::none, T::kept, std::nullopt, ">", "PIR"};
constexpr ReaderEntry kReadNbrf{readNbrfRecord, F::none, T::kept, std::nullopt, ">", "NBRF"};
constexpr ReaderEntry kReadRaw{readEach<readRaw>, F::number, T::dropped, std::nullopt, "", "raw"};
constexpr ReaderEntry kReadFree{readFreeBlock, F::number, T::kept, std::nullopt, "", "free"};
constexpr ReaderEntry kReadSsa{readSsaTrack, F::none, T::kept, std::nullopt, ">", "SSA"};
constexpr ReaderEntry kReadHow{readHowRecord, F::none, T::kept, std::nullopt, ">", "how"};

constexpr WriterEntry kWriteTab{writeTabOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteFasta{writeFastaOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteFastq{writeFastqOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteGenbank{writeGenbankOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteEmbl{writeEmblOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteGff3{writeGff3Of, finishGff3Of, D::wholeResult, A::hidden, Passes::together};
constexpr WriterEntry kWriteBed{writeBedOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteAnnotations{writeAnnotations, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWritePir{writePirOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteNbrf{writeNbrfOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteRaw{writeRawOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteSsa{writeSsaOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteSsai{writeSsaiOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteHow{writeHowOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteLab{writeLabOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteColumns{writeColumnsOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteSparse{writeSparseOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteSkews{writeSkewsOf, nullptr, D::perPiece, A::shown};
constexpr WriterEntry kWriteConsensus{writeConsensusOf, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWritePhylip{keep, finishPhylip, D::wholeResult, A::hidden};
constexpr WriterEntry kWritePhylipi{keep, finishPhylipi, D::wholeResult, A::hidden};
constexpr WriterEntry kWriteCount{countOnly, writeCount, D::wholeResult, A::hidden, Passes::apart, addCount};
constexpr WriterEntry kWriteLength{writeLength, nullptr, D::perPiece, A::hidden};
constexpr WriterEntry kWriteStats{tallyOf, finishStats, D::wholeResult, A::hidden};

constexpr std::string_view kTab[] = {"tab"};
constexpr std::string_view kFasta[] = {"fasta", "fsa"};
constexpr std::string_view kFastq[] = {"fastq", "fq"};
constexpr std::string_view kGenbank[] = {"gb", "genbank"};
constexpr std::string_view kEmbl[] = {"embl"};
constexpr std::string_view kGff3[] = {"gff3", "gff"};
constexpr std::string_view kBed[] = {"bed"};
constexpr std::string_view kAnnotation[] = {"ann", "annotation"};
constexpr std::string_view kPir[] = {"pir"};
constexpr std::string_view kNbrf[] = {"nbrf"};
constexpr std::string_view kRaw[] = {"raw"};
constexpr std::string_view kFree[] = {"free"};
constexpr std::string_view kSsa[] = {"ssa"};
constexpr std::string_view kSsaTracks[] = {"ssa1", "ssa2", "ssa3", "ssa4", "ssa5",
                                           "ssa6", "ssa7", "ssa8", "ssa9"};
constexpr std::string_view kSsai[] = {"ssai"};
constexpr std::string_view kHow[] = {"how"};
constexpr std::string_view kLab[] = {"lab"};
constexpr std::string_view kColumn[] = {"col", "column"};
constexpr std::string_view kSparse[] = {"sparse"};
constexpr std::string_view kSkews[] = {"skews"};
constexpr std::string_view kConsensus[] = {"con", "consensus"};
constexpr std::string_view kPhylip[] = {"phylip"};
constexpr std::string_view kPhylipi[] = {"phylipi"};
constexpr std::string_view kCount[] = {"count", "cnt"};
constexpr std::string_view kLength[] = {"length"};
constexpr std::string_view kStats[] = {"stats"};

const FormatEntry kFormats[] = {
    {kTab, &kReadTab, &kWriteTab},
    {kFasta, &kReadFasta, &kWriteFasta},
    {kFastq, &kReadFastq, &kWriteFastq},
    {kGenbank, &kReadGenbank, &kWriteGenbank},
    {kEmbl, &kReadEmbl, &kWriteEmbl},
    {kGff3, &kReadGff3, &kWriteGff3},
    {kBed, nullptr, &kWriteBed},
    {kAnnotation, nullptr, &kWriteAnnotations},
    {kPir, &kReadPir, &kWritePir},
    {kNbrf, &kReadNbrf, &kWriteNbrf},
    {kRaw, &kReadRaw, &kWriteRaw},
    {kFree, &kReadFree, nullptr},
    {kSsa, &kReadSsa, &kWriteSsa},
    {kSsaTracks, &kReadSsa, nullptr, "ssa1..ssa9"},
    {kSsai, nullptr, &kWriteSsai},
    {kHow, &kReadHow, &kWriteHow},
    {kLab, nullptr, &kWriteLab},
    {kColumn, nullptr, &kWriteColumns},
    {kSparse, nullptr, &kWriteSparse},
    {kSkews, nullptr, &kWriteSkews},
    {kConsensus, nullptr, &kWriteConsensus},
    {kPhylip, nullptr, &kWritePhylip},
    {kPhylipi, nullptr, &kWritePhylipi},
    {kCount, nullptr, &kWriteCount},
    {kLength, nullptr, &kWriteLength},
    {kStats, nullptr, &kWriteStats},
};

bool hasSide(const FormatEntry& format, Direction direction) {
  return direction == Direction::input ? format.reader != nullptr : format.writer != nullptr;
}

template <typename Entry>
std::optional<Found<Entry>> find(std::string_view format, const Entry* FormatEntry::*side) {
  for (const FormatEntry& entry : kFormats) {
    if (entry.*side == nullptr) continue;
    for (std::string_view name : entry.names)
      if (equalsIgnoreCase(name, format)) return Found<Entry>{entry.*side, name};
  }
  return std::nullopt;
}

}  // namespace

std::span<const FormatEntry> formatTable() { return kFormats; }

std::optional<Found<ReaderEntry>> findReader(std::string_view format) {
  return find(format, &FormatEntry::reader);
}

std::optional<Found<WriterEntry>> findWriter(std::string_view format) {
  return find(format, &FormatEntry::writer);
}

std::vector<std::string_view> formatNames(Direction direction) {
  std::vector<std::string_view> names;
  for (const FormatEntry& entry : kFormats)
    if (hasSide(entry, direction)) names.insert(names.end(), entry.names.begin(), entry.names.end());
  return names;
}

std::vector<std::string_view> formatOwnNames(Direction direction) {
  std::vector<std::string_view> names;
  for (const FormatEntry& entry : kFormats)
    if (hasSide(entry, direction)) names.push_back(entry.names.front());
  return names;
}

std::string formatHelp(Direction direction, std::string_view lead, std::string_view defaultName,
                       std::size_t width) {
  std::vector<std::string> items;
  // A default that is no format's name (input "auto") leads the list.
  const std::vector<std::string_view> names = formatNames(direction);
  if (!defaultName.empty() && std::find(names.begin(), names.end(), defaultName) == names.end())
    items.push_back(std::string(defaultName) + " (default)");
  for (const FormatEntry& entry : kFormats) {
    if (!hasSide(entry, direction)) continue;
    if (!entry.helpNames.empty()) {
      items.emplace_back(entry.helpNames);
      continue;
    }
    for (std::string_view name : entry.names) {
      items.emplace_back(name);
      if (name == defaultName) items.back() += " (default)";
    }
  }
  std::string text(lead);
  const std::string indent(lead.size(), ' ');
  std::size_t lineStart = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string item = items[k] + (k + 1 < items.size() ? "," : "");
    const bool firstOnLine = text.size() - lineStart == (lineStart == 0 ? lead.size() : indent.size());
    if (!firstOnLine && text.size() - lineStart + 1 + item.size() > width) {
      text += '\n';
      lineStart = text.size();
      text += indent;
    } else if (!firstOnLine) {
      text += ' ';
    }
    text += item;
  }
  text += '\n';
  return text;
}
