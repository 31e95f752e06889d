// Entry points of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/formats.h"

/// Reads the bytes after the first (which picks the alphabet) with the reader
/// of `format`, then writes what was read in every output format.
int fuzzReader(const char* format, const std::uint8_t* data, std::size_t size);

/// Every format name the pipeline target can choose for -I (input) or -O
/// (output), as it spells them, and for output also every writer fuzzReader
/// writes. The reader targets of fuzz/reader_targets.txt come on top.
std::vector<std::string> fuzzedFormatNames(Direction direction);

/// Runs the whole pipeline twice, streaming and whole-set, and aborts when the
/// two differ. The first ten bytes choose formats (bit 16 of the tenth: spelled
/// by another name of theirs, in capitals), alphabet, operations, flanks and
/// patterns; when the tenth asks for it, six more choose the
/// search options (--iupac, --both-strands, --mismatches, --circular,
/// --cut-flanks), the newer formats, the genetic code, --qualifier, --label
/// and --gff, whose text follows them; when bit 128 of that block's pattern
/// byte asks for it, four more choose -r, --bed or --regions (whose text
/// follows), --names, --name, --invert and the length bounds. The rest is the
/// input.
int fuzzPipeline(const std::uint8_t* data, std::size_t size);

/// Scans the bytes after the fourth as a feature location and puts the
/// feature through painting, extraction, joining, gap removal, reverse
/// complement and the feature writers.
int fuzzLocation(const std::uint8_t* data, std::size_t size);

/// Compiles a pattern for RE2 and for the C library and walks the matches of
/// both over a text (and over the codes of the same text): any difference
/// aborts.
int fuzzRegex(const std::uint8_t* data, std::size_t size);

/// Reads the bytes after the first (which picks the alphabet) as FASTQ, checks
/// what the reader promises, and checks that what the FASTQ writer makes of
/// the records reads back as the same records.
int fuzzFastq(const std::uint8_t* data, std::size_t size);

/// Reads the bytes after the first (which picks the alphabet) as a GFF3
/// annotation and as a GFF3 file with sequences, attaches, paints, cuts and
/// joins features, writes GFF3 and reads that back.
int fuzzGff3(const std::uint8_t* data, std::size_t size);

/// Builds the .fai of the input fed in pieces (the first byte picks their
/// size) and checks that it reads back as written and that the pieces do not
/// change it; then writes the input as a file with the bytes after the first
/// NUL as its .fai (a forged index) and reads every record the index and
/// its checks accept: the letters read through the index must be the ones
/// the FASTA or FASTQ reader reads from the same record's bytes.
int fuzzFai(const std::uint8_t* data, std::size_t size);
/// Reads the bytes after the first as lines of a --regions file or a BED
/// file (the first byte's bit 1 chooses), each line also through the line
/// parsers, and cuts what was read out of records named after the regions
/// (lengths, flanks and -j from the first byte): every piece must have its
/// origin, as many codes as its length and, unjoined, the length of its span.
int fuzzRegions(const std::uint8_t* data, std::size_t size);
