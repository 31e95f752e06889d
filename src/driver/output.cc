#include "driver/output.h"

#include <algorithm>
#include <iterator>

#include "core/alphabet.h"
#include "formats/alignment/column.h"
#include "formats/alignment/consensus.h"
#include "formats/alignment/how_lab.h"
#include "formats/alignment/phylip.h"
#include "formats/alignment/ssa.h"
#include "formats/annotated/annotation_writer.h"
#include "formats/annotated/embl_writer.h"
#include "formats/annotated/genbank_writer.h"
#include "formats/plain/bed.h"
#include "formats/plain/fasta.h"
#include "formats/plain/fastq.h"
#include "formats/plain/nbrf.h"
#include "formats/plain/pir.h"
#include "formats/plain/raw_free.h"
#include "formats/plain/tab.h"

using State = PieceWriter::State;

// One row per format name: `write` takes each piece in turn; `finish`, where
// present, writes what the format kept until the end.
struct WriterEntry {
  std::string_view name;
  void (*write)(const Sequence&, State&);
  void (*finish)(State&);
};

namespace {

void keep(const Sequence& piece, State& s) { s.kept.sequences.push_back(piece); }
void countOnly(const Sequence&, State&) {}

void writeCount(State& s) {
  s.out.number(s.count);
  s.out.put('\n');
}

void writeLength(const Sequence& piece, State& s) {
  s.out.number(piece.length);
  s.out.put('\n');
}

void writeAnnotations(const Sequence& piece, State& s) {
  if (!piece.features) return;
  for (const Feature& feature : piece.features->items) writeAnnotation(feature, s.out);
}

void writeColumnsOf(const Sequence& piece, State& s) { writeColumns(piece, s.out, false, false); }
void writeBedOf(const Sequence& piece, State& s) { writeBed(piece, s.out); }
void writeConsensusOf(const Sequence& piece, State& s) { writeConsensus(piece, s.out, s.widthOr(60)); }
void writeFastaOf(const Sequence& piece, State& s) { writeFasta(piece, s.out, s.widthOr(60)); }
void writeFastqOf(const Sequence& piece, State& s) { writeFastq(piece, s.out); }
void writeGenbankOf(const Sequence& piece, State& s) { writeGenbank(piece, s.out); }
void writeEmblOf(const Sequence& piece, State& s) { writeEmbl(piece, s.out); }
void writeHowOf(const Sequence& piece, State& s) { writeHow(piece, s.out, s.widthOr(80)); }
void writeLabOf(const Sequence& piece, State& s) { writeLab(piece, s.out, 60); }
void writeNbrfOf(const Sequence& piece, State& s) { writeNbrf(piece, s.out, s.widthOr(60)); }
void writePirOf(const Sequence& piece, State& s) { writePir(piece, s.out, s.widthOr(60)); }
void writeRawOf(const Sequence& piece, State& s) { writeRaw(piece, s.out); }
void writeSkewsOf(const Sequence& piece, State& s) { writeColumns(piece, s.out, false, true); }
void writeSparseOf(const Sequence& piece, State& s) { writeColumns(piece, s.out, true, false); }
void writeSsaOf(const Sequence& piece, State& s) { writeSsa(piece, s.out, false, s.widthOr(80), 10); }
void writeSsaiOf(const Sequence& piece, State& s) { writeSsa(piece, s.out, true, s.widthOr(80), 10); }
void writeTabOf(const Sequence& piece, State& s) { writeTab(piece, s.out); }
void writeGff3Of(const Sequence& piece, State& s) {
  s.gff3.width = s.widthOr(60);
  writeGff3(piece, s.gff3);
}
void finishGff3Of(State& s) { finishGff3(s.gff3, s.out); }
void finishPhylip(State& s) { writePhylip(s.kept, s.out, false, s.widthOr(60), 10); }
void finishPhylipi(State& s) { writePhylip(s.kept, s.out, true, s.widthOr(60), 10); }

// Names are compared without regard to case, in this order; the first match wins.
const WriterEntry kWriters[] = {
    {"ann", writeAnnotations, nullptr},
    {"annotation", writeAnnotations, nullptr},
    {"bed", writeBedOf, nullptr},
    {"col", writeColumnsOf, nullptr},
    {"column", writeColumnsOf, nullptr},
    {"con", writeConsensusOf, nullptr},
    {"consensus", writeConsensusOf, nullptr},
    {"cnt", countOnly, writeCount},
    {"count", countOnly, writeCount},
    {"embl", writeEmblOf, nullptr},
    {"fsa", writeFastaOf, nullptr},
    {"fasta", writeFastaOf, nullptr},
    {"fastq", writeFastqOf, nullptr},
    {"fq", writeFastqOf, nullptr},
    {"gb", writeGenbankOf, nullptr},
    {"genbank", writeGenbankOf, nullptr},
    {"gff", writeGff3Of, finishGff3Of},
    {"gff3", writeGff3Of, finishGff3Of},
    {"how", writeHowOf, nullptr},
    {"lab", writeLabOf, nullptr},
    {"length", writeLength, nullptr},
    {"nbrf", writeNbrfOf, nullptr},
    {"phylip", keep, finishPhylip},
    {"phylipi", keep, finishPhylipi},
    {"pir", writePirOf, nullptr},
    {"raw", writeRawOf, nullptr},
    {"skews", writeSkewsOf, nullptr},
    {"sparse", writeSparseOf, nullptr},
    {"ssa", writeSsaOf, nullptr},
    {"ssai", writeSsaiOf, nullptr},
    {"tab", writeTabOf, nullptr},
};

const WriterEntry* findWriter(std::string_view format) {
  for (const WriterEntry& entry : kWriters)
    if (equalsIgnoreCase(entry.name, format)) return &entry;
  return nullptr;
}

}  // namespace

bool isOutputFormat(std::string_view format) { return findWriter(format) != nullptr; }

bool writesAssignment(std::string_view format) {
  using Write = void (*)(const Sequence&, State&);
  static constexpr Write kShowLine[] = {writeColumnsOf, writeFastqOf, writeHowOf, writeLabOf,
                                        writePirOf,     writeSkewsOf, writeSparseOf, writeSsaOf,
                                        writeSsaiOf,    writeTabOf};
  const WriterEntry* entry = findWriter(format);
  return entry != nullptr && std::find(std::begin(kShowLine), std::end(kShowLine), entry->write) !=
                                 std::end(kShowLine);
}

std::vector<std::string_view> outputFormatNames() {
  std::vector<std::string_view> names;
  for (const WriterEntry& entry : kWriters) names.push_back(entry.name);
  return names;
}

PieceWriter::PieceWriter(std::string_view format, CharWriter& out, std::uint16_t width)
    : entry_(findWriter(format)), state_{out, width, 0, {}, {}} {}

void PieceWriter::write(const Sequence& piece) {
  ++state_.count;
  if (entry_ != nullptr) entry_->write(piece, state_);
}

void PieceWriter::finish() {
  if (entry_ != nullptr && entry_->finish != nullptr) entry_->finish(state_);
}

void writeSet(const SequenceSet& set, std::string_view format, CharWriter& out, std::uint16_t width) {
  PieceWriter writer(format, out, width);
  for (const Sequence& piece : set.sequences) writer.write(piece);
  writer.finish();
}
