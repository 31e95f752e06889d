// The bodies of the fuzz targets, shared with the regression test that replays
// every input the fuzzers once failed on.
#include "fuzz_entry.h"

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <cstdint>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/regex.h"
#include "core/sequence.h"
#include "core/diag.h"
#include "driver/input.h"
#include "driver/options.h"
#include "driver/pipeline.h"
#include "driver/output.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/feature_select.h"
#include "ops/assignment_search.h"
#include "ops/feature_extract.h"
#include "ops/gap_removal.h"
#include "ops/join.h"
#include "ops/pattern_search.h"
#include "ops/reverse_complement.h"
#include "ops/translation.h"

namespace {
const char* const kAlphabets[] = {"ascii", "dna1", "dna2", "protein", "rna2", "binary", "alnum"};

// The alphabet a fuzz input's first byte picks, each set up once.
const Alphabet& fuzzAlphabet(std::uint8_t pick) {
  static const auto alphabets = [] {
    std::array<Alphabet, std::size(kAlphabets)> all;
    for (std::size_t i = 0; i < all.size(); ++i) setUpAlphabet(all[i], kAlphabets[i]);
    return all;
  }();
  return alphabets[pick % alphabets.size()];
}
}  // namespace

namespace {
// Failures of the run (a malformed record, say) end the process in the
// program; here they end the input.
struct RunFailed {};
void throwOnFailure(int) { throw RunFailed{}; }
// Sets that hook for one call: the unit tests replay these entries beside
// tests that expect failures to end the process.
struct ThrowOnFailure {
  ThrowOnFailure() { onFailure(throwOnFailure); }
  ~ThrowOnFailure() { onFailure(nullptr); }
};
}  // namespace

int fuzzReader(const char* format, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ThrowOnFailure guard;
  // The first byte picks the alphabet; the rest is the file.
  const Alphabet& alphabet = fuzzAlphabet(data[0]);
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  SequenceSet set;
  FeatureKeyTable keys;
  CharReader in = CharReader::fromString(text);
  try {
    RecordStream records(in, format, alphabet, keys);
    Sequence record;
    while (records.next(record)) set.sequences.push_back(std::move(record));
  } catch (const RunFailed&) {
  }
  static const std::vector<std::string_view> writers = formatOwnNames(Direction::output);
  for (std::string_view writer : writers) {
    CharWriter out;
    writeSet(set, writer, out, 0);
  }
  return 0;
}

namespace {
const char* const kReaders[] = {"tab", "fasta", "raw", "free", "pir", "gb", "embl", "ssa", "ssa2", "how"};
const char* const kPipelineAlphabets[] = {"ascii", "dna1", "dna2", "protein", "rna2", "binary", "alnum"};
const char* const kWriters[] = {"tab",  "fasta", "raw",  "pir",   "gb",     "ann",    "ssa",
                                "ssai", "how",   "lab",  "col",   "sparse", "skews",  "con",
                                "phylip", "phylipi", "count", "length", "embl"};
const char* const kPatterns[] = {".+", "A", "GA[AT]+TC", "^A", "A*", "$", "(E+)", "C$", "", "x|y*", "CDS", "RNA"};

struct Cursor {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t take() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

// The output and status of one run over the text; a failure gives status -1
// with what was written before it.
std::pair<std::string, int> runOnce(const Options& options, std::string_view text, RunMode mode) {
  CharReader in = CharReader::fromString(text);
  CharWriter out;
  int status;
  try {
    status = runPipeline(options, in, out, mode);
  } catch (const RunFailed&) {
    status = -1;
  }
  out.flush();
  return {out.text(), status};
}
}  // namespace

namespace {
// The choices of the extension block (see fuzzPipeline). Index 0 of the
// format and pattern tables keeps what the first ten bytes chose.
const char* const kMoreReaders[] = {nullptr, "fastq", "gff3", "nbrf", "embl", "gb", "fasta"};
const char* const kMoreWriters[] = {nullptr, "bed", "gff3", "embl", "fastq", "nbrf", "gb", "fasta"};
// Letters only (for --mismatches, some longer than a machine word), IUPAC
// codes and regular expressions.
const char* const kSearchPatterns[] = {
    nullptr, "GAATTC", "GANTC", "CCW{2,4}GG", "RYN", "ACGTACGTAC", "NNNN", "gaattc", "[AC]N", "T", "ATG",
    "ACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTNACGTN"};
const char* const kQualifierPatterns[] = {"gene", "product", "=\"[a-z]", "", ".+", "locus_tag=\"b", "^x$",
                                          "pseudo"};
const char* const kLabels[] = {nullptr, "gene", "locus_tag", "product", "ID", "Name", "note", "x"};
// Seven codes of the NCBI list and one number that is none (status 1).
const unsigned kTables[] = {1, 2, 4, 11, 12, 25, 33, 7};

// With bit 16 of the tenth byte the chosen formats are spelled by the last
// name of their row of the format table, in capitals ("FSA", "GENBANK"), so
// the other names and any case go through the same lookup.
std::string otherSpelling(std::string_view name) {
  for (const FormatEntry& format : formatTable()) {
    if (std::find(format.names.begin(), format.names.end(), name) == format.names.end()) continue;
    std::string other(format.names.back());
    for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return other;
  }
  return std::string(name);
}

// The files the options read (--gff, --bed or --regions, --names): written
// anew for every input, removed when the process ends.
enum ScratchFile { kAnnotationFile, kRegionFile, kNameFile, kScratchFiles };
const std::string& scratchFile(ScratchFile which) {
  static std::array<std::string, kScratchFiles> paths;
  std::string& path = paths[which];
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp");
    name += "/seqcut-fuzz-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    path = name;
    if (which == kAnnotationFile)
      std::atexit([] {
        for (const std::string& made : paths)
          if (!made.empty()) unlink(made.c_str());
      });
  }
  return path;
}
const std::string& annotationFile() { return scratchFile(kAnnotationFile); }

void writeScratchFile(ScratchFile which, std::string_view text) {
  std::FILE* file = std::fopen(scratchFile(which).c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
  if (std::fclose(file) != 0) std::abort();
}
void writeAnnotationFile(std::string_view text) { writeScratchFile(kAnnotationFile, text); }

// Regions and names for the names the fixtures' records have.
const char* const kRegionTexts[] = {"s:1-10", "s", "r1:2-5", "x:1-3", "chr1:5-", "seq1:2-8", "G1:1-12", "X65924:4-30",
                                    "a:1-1", "s:3-3", "1:1-1000000", "chr2:1,0-2,0"};
const char* const kNameLists[] = {"s\n", "r1\nr2 more\n", "x\nseq1\n", "G1\nX65924\nnone\n", "chr1\n\nchr3\n",
                                  "a b\n", "", "s\nx\nr1\nchr1\nG1\n"};
const char* const kNamePatterns[] = {"^s", "1$", "[0-9]", "x|y", "^$", "."};
}  // namespace

std::vector<std::string> fuzzedFormatNames(Direction direction) {
  std::vector<std::string> names;
  auto add = [&](const char* name) {
    if (name == nullptr) return;
    names.emplace_back(name);
    names.push_back(otherSpelling(name));
  };
  if (direction == Direction::input) {
    for (const char* name : kReaders) add(name);
    for (const char* name : kMoreReaders) add(name);
    add("fastq");
  } else {
    for (const char* name : kWriters) add(name);
    for (const char* name : kMoreWriters) add(name);
    add("fastq");
    for (std::string_view name : formatOwnNames(Direction::output)) names.emplace_back(name);
  }
  return names;
}

int fuzzPipeline(const std::uint8_t* data, std::size_t size) {
  ThrowOnFailure guard;
  Cursor c{data, size};
  Options options;
  options.inputFormat = kReaders[c.take() % std::size(kReaders)];
  options.alphabetName = kPipelineAlphabets[c.take() % std::size(kPipelineAlphabets)];
  std::uint8_t flags = c.take();
  options.before = c.take() % 16;
  options.after = c.take() % 16;
  const char* search = kPatterns[c.take() % std::size(kPatterns)];
  const char* assignmentPattern = kPatterns[c.take() % std::size(kPatterns)];
  const char* featurePattern = kPatterns[c.take() % std::size(kPatterns)];
  options.outputFormat = kWriters[c.take() % std::size(kWriters)];
  std::uint8_t more = c.take();
  if (more & 2) options.inputFormat = "fastq";
  if (more & 4) options.outputFormat = "fastq";

  // Bit 8 of the tenth byte: an extension block of six bytes follows with the
  // search options, formats, genetic code, qualifier, label and --gff; the
  // --gff text (its length in the last two bytes, little-endian) comes next.
  // Inputs without that bit mean what they meant before the block existed.
  std::string_view gffText;
  bool gff = false;
  std::uint8_t extensionPatterns = 0;
  if (more & 8) {
    const std::uint8_t searchFlags = c.take();
    const std::uint8_t numbers = c.take();
    const std::uint8_t formats = c.take();
    const std::uint8_t patterns = c.take();
    extensionPatterns = patterns;
    std::size_t gffLength = c.take();
    gffLength |= static_cast<std::size_t>(c.take()) << 8;
    options.iupac = searchFlags & 1;
    options.bothStrands = searchFlags & 2;
    if (searchFlags & 4) options.mismatches = numbers & 3;
    options.circular = searchFlags & 8;
    options.cutFlanks = searchFlags & 16;
    if (searchFlags & 32)
      options.qualifierPattern = kQualifierPatterns[(patterns >> 4) % std::size(kQualifierPatterns)];
    gff = searchFlags & 64;
    if (searchFlags & 128) options.table = kTables[(numbers >> 2) % std::size(kTables)];
    if (const char* label = kLabels[(numbers >> 5) % std::size(kLabels)]) options.label = label;
    if (const char* reader = kMoreReaders[(formats & 15) % std::size(kMoreReaders)])
      options.inputFormat = reader;
    // The last value: each input's format found from its first bytes.
    if ((formats & 15) == 15) options.inputFormat = "auto";
    if (const char* writer = kMoreWriters[(formats >> 4) % std::size(kMoreWriters)])
      options.outputFormat = writer;
    if (const char* pattern = kSearchPatterns[(patterns & 15) % std::size(kSearchPatterns)])
      search = pattern;
    if (gff) {
      gffLength = std::min(gffLength, c.n);
      gffText = std::string_view(reinterpret_cast<const char*>(c.p), gffLength);
      c.p += gffLength;
      c.n -= gffLength;
    }
  }
  // Bit 128 of the pattern byte of the extension block (which the qualifier
  // choice never reads): a region block of four bytes follows, then the text
  // of the --bed or --regions file (its length in the last two bytes).
  if ((more & 8) && (extensionPatterns & 128)) {
    const std::uint8_t choices = c.take();
    const std::uint8_t numbers = c.take();
    std::size_t fileLength = c.take();
    fileLength |= static_cast<std::size_t>(c.take()) << 8;
    fileLength = std::min(fileLength, c.n);
    const std::string_view fileText(reinterpret_cast<const char*>(c.p), fileLength);
    c.p += fileLength;
    c.n -= fileLength;
    if (choices & 1) {
      // One to three -r, from the table.
      for (int k = 0; k <= (numbers >> 6) % 3; ++k)
        options.regions.emplace_back(kRegionTexts[(numbers + 5 * k) % std::size(kRegionTexts)]);
    }
    if (choices & 2) {
      writeScratchFile(kRegionFile, fileText);
      (choices & 128 ? options.regionFiles : options.bedFiles).push_back(scratchFile(kRegionFile));
    }
    if (choices & 4) {
      writeScratchFile(kNameFile, kNameLists[numbers % std::size(kNameLists)]);
      options.namesFile = scratchFile(kNameFile);
    }
    if (choices & 8) options.namePattern = kNamePatterns[(numbers >> 3) % std::size(kNamePatterns)];
    options.invert = choices & 16;
    if (choices & 32) options.minLength = numbers & 31;
    if (choices & 64) options.maxLength = (numbers >> 2) * 4;
  }
  std::string_view text(reinterpret_cast<const char*>(c.p), c.n);
  if (more & 16) {
    options.inputFormat = otherSpelling(options.inputFormat);
    options.outputFormat = otherSpelling(options.outputFormat);
  }

  options.removeGaps = flags & 1;
  if (flags & 2) options.searchPattern = search;
  if (flags & 4) options.assignmentPattern = assignmentPattern;
  if (flags & 8) options.featurePattern = featurePattern;
  options.join = flags & 16;
  options.translations = flags & 32;
  options.both = flags & 64;
  options.complement = flags & 128;
  options.whole = more & 1;
  options.translate = more & 128;
  options.checkTranslations = more & 64;
  if ((more & 32) && !options.label) options.label = "gene";
  if (gff) {
    writeAnnotationFile(gffText);
    options.gffFiles.push_back(annotationFile());
  }

  // The streaming run and the whole-set run must agree byte for byte. A run
  // that fails on a malformed record fails both ways; streaming has written
  // the pieces of the records before it, the whole-set run nothing more.
  auto streamed = runOnce(options, text, RunMode::streaming);
  auto whole = runOnce(options, text, RunMode::wholeSet);
  const bool failed = streamed.second == -1 || whole.second == -1;
  if (failed ? streamed.second != whole.second || !streamed.first.starts_with(whole.first)
             : streamed != whole) {
    std::fprintf(stderr, "streaming and whole-set runs differ\n");
    std::abort();
  }
  // The same run on 2 to 4 threads writes the same bytes and ends the same
  // way, a failure included (whatever the parallel stage takes; every other
  // run goes on one thread). The choice adds a run and changes no input's
  // meaning.
  // Its -s search of every record is split into windows of 1 to 6
  // positions, so that hits cross their borders.
  Options threaded = options;
  threaded.threads = 2 + (flags ^ more) % 3u;
  const char window[] = {static_cast<char>('1' + (flags + more) % 6u), '\0'};
  setenv("SEQCUT_SPLIT_WINDOW", window, 1);
  // Cut into blocks of a record or a few (SEQCUT_BLOCK_BYTES), as a large
  // input is, or into blocks of the usual size (one here).
  static const char* const kBlockBytes[] = {"1", "7", "64", nullptr};
  if (const char* bytes = kBlockBytes[(flags + 2 * more) % 4u]) ::setenv("SEQCUT_BLOCK_BYTES", bytes, 1);
  // Records from 0, 8 or 4 Mi positions on cut on the calling thread.
  static const char* const kDirect[] = {"0", "8", nullptr};
  if (const char* positions = kDirect[(flags + 3 * more) % 3u]) ::setenv("SEQCUT_DIRECT_POSITIONS", positions, 1);
  const auto threadedRun = runOnce(threaded, text, RunMode::streaming);
  ::unsetenv("SEQCUT_BLOCK_BYTES");
  ::unsetenv("SEQCUT_DIRECT_POSITIONS");
  if (threadedRun != streamed) {
    std::fprintf(stderr, "one-thread and %u-thread runs differ\n", threaded.threads);
    std::abort();
  }
  return 0;
}

#include "formats/annotated/annotation_writer.h"
#include "formats/annotated/features.h"
#include "formats/annotated/paint.h"
#include "ops/genetic_code.h"
#include "ops/translate.h"

int fuzzLocation(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static FeatureKeyTable keys = [] {
    FeatureKeyTable table;
    setUpFeatureKeys(table, "gb");
    return table;
  }();
  static const Alphabet dna2 = alphabetNamed("dna2");
  // Bytes 0-3: key, sequence length, flanks; the rest is the location text,
  // also used as the qualifier text.
  std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
  Feature feature;
  feature.keyTable = &keys;
  feature.key = data[0] % keys.count();
  scanLocation(text, feature);
  feature.qualifiers = std::string(text);

  Sequence source;
  source.name = "s";
  source.alphabet = &dna2;
  source.length = data[1] * 4u;
  for (std::uint32_t i = 0; i < source.length; ++i) source.codes.push_back(static_cast<std::uint8_t>(i % 16));
  source.features.emplace().items.push_back(feature);
  paintFeatures(source);

  CharWriter out;
  writeFeatureEntry(feature, out);
  SequenceSet input, result;
  input.sequences.push_back(source);
  extractFeatures(result, input, data[2] % 32, data[3] % 32);
  joinSegments(result);
  const TranslationSettings code{data[0] & 1 ? std::optional<unsigned>(data[1] % 34) : std::nullopt};
  if (!code.table || geneticCode(*code.table) != nullptr) {
    static const Alphabet ascii = alphabetNamed("ascii");
    for (const Sequence& piece : result.sequences)
      writeSet(SequenceSet{{translatePiece(piece, PieceKind::feature, ascii, code)}}, "fasta", out, 0);
    translateFeature(source, feature, code);
  }
  extractTranslations(result, dna2, input);
  removeGaps(input, 0);
  reverseComplement(result);
  writeAnnotation(result, out);
  writeSet(result, "gb", out, 0);
  writeSet(result, "tab", out, 0);
  return 0;
}

namespace {

// How many copies the counted repetitions of a pattern may make, as if they
// were all nested: the product of their largest counts, plus one ("{m,}"
// counts m + 1). Counts are read as the C library reads them: an escaped
// digit is the digit, leading zeros count for nothing, and a count past a
// million is as bad as a million.
std::uint64_t repeatedCopies(const std::string& pattern) {
  std::uint64_t copies = 1;
  for (std::size_t i = 0; i < pattern.size() && copies <= 1000000; ++i) {
    if (pattern[i] != '{') continue;
    std::uint64_t number = 0, largest = 0;
    bool digits = false, comma = false, openEnd = false;
    for (std::size_t j = i + 1; j < pattern.size(); ++j) {
      char c = pattern[j];
      if (c == '\\' && j + 1 < pattern.size()) c = pattern[++j];
      if (c >= '0' && c <= '9') {
        number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(c - '0'), 1000000);
        digits = true;
        openEnd = false;
      } else if (c == ',' && !comma) {
        largest = number;
        number = 0;
        comma = openEnd = true;
      } else {
        break;
      }
    }
    if (digits) copies *= std::max(largest, number) + (openEnd ? 1 : 0) + 1;
  }
  return copies;
}

}  // namespace

int fuzzRegex(const std::uint8_t* data, std::size_t size) {
  // Byte 0: the pattern's length (up to 31); byte 1: where the walk starts;
  // then the pattern, then the text. Most bytes are drawn from the
  // characters that matter to the two syntaxes (bytes 200 to 209 of the
  // pattern from GNU's operator letters); the rest pass as they are.
  static const char kPatternChars[] = "ab.[]()*+?{}|^$\\-,:0123456789^AaGgN-=:.acgtn[]{}\n";
  static const char kTextChars[] = "aabbAGCTNn-\n{}[]:.,1";
  // After a backslash: GNU's word, space and buffer operators.
  static const char kGnuChars[] = "wWsSbB<>`'";
  if (size < 2) return 0;
  std::size_t length = data[0] % 32;
  if (size < 2 + length) return 0;
  std::string pattern, text;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t b = data[2 + i];
    pattern.push_back(b < 200   ? kPatternChars[b % (sizeof kPatternChars - 1)]
                      : b < 210 ? kGnuChars[b - 200]
                                : static_cast<char>(b));
  }
  for (std::size_t i = 2 + length; i < size; ++i) {
    std::uint8_t b = data[i];
    text.push_back(b < 220 ? kTextChars[b % (sizeof kTextChars - 1)] : static_cast<char>(b - 220));
  }
  // Long runs of stacked repetitions ("a+++++++") take the C library
  // exponential time; they never reach RE2, so there is nothing to compare.
  if (pattern.find("+++") != std::string::npos || pattern.find("***") != std::string::npos) return 0;
  // So do counted repetitions past a few copies: the C library compiles
  // them into an automaton that grows with the counts multiplied together,
  // and much faster after an anchor or around optional parts ("^a?{9,599}"
  // takes 16 s and a gigabyte, "^a?{1,99}{1,9}" 9 GB). Small counts try the
  // same translation to RE2 as large ones.
  if (repeatedCopies(pattern) > 20) return 0;
  // The C library judges "\B" wrongly after a starred piece ("a*\B" on "ba"
  // finds 2-2, where "\B" does not hold, and misses 1-1); RE2 is right.
  if (pattern.find("\\B") != std::string::npos) return 0;
  Regex posix(pattern, Regex::Answer::positions, Regex::Engine::posix);
  Regex best(pattern);
  if (posix.ok() != best.ok()) std::abort();
  if (!posix.ok()) return 0;

  // The walk of the extractions: from the start offset, then on from each
  // match's end (one further after an empty one).
  auto walk = [&](auto find) {
    std::vector<std::pair<std::size_t, std::size_t>> hits;
    std::size_t from = data[1] % (text.size() + 1);
    bool notBol = false;
    std::size_t start = 0, end = 0;
    while (from <= text.size() && find(from, notBol, start, end)) {
      hits.emplace_back(start, end);
      from = start == end ? end + 1 : end;
      notBol = true;
    }
    return hits;
  };
  auto inText = [&](const Regex& r) {
    return walk([&](std::size_t from, bool notBol, std::size_t& s, std::size_t& e) {
      return r.find(text.c_str(), from, text.size(), notBol, s, e);
    });
  };
  auto expected = inText(posix);
  if (inText(best) != expected) std::abort();
  if (posix.matches(text.c_str()) != best.matches(text.c_str())) std::abort();

  // Over codes: the same matches as in the text the codes spell.
  if (best.searchesCodes()) {
    static const Alphabet dna2 = alphabetNamed("dna2");
    std::vector<std::uint8_t> codes;
    std::string spelled;
    for (char c : text) {
      codes.push_back(dna2.lookup[static_cast<unsigned char>(c)]);
      spelled.push_back(dna2.spelling[codes.back()]);
    }
    auto overText = walk([&](std::size_t from, bool notBol, std::size_t& s, std::size_t& e) {
      return posix.find(spelled.c_str(), from, spelled.size(), notBol, s, e);
    });
    auto overCodes = walk([&](std::size_t from, bool notBol, std::size_t& s, std::size_t& e) {
      return best.findCodes(dna2, codes.data(), from, codes.size(), notBol, s, e);
    });
    if (overText != overCodes) std::abort();
  }
  return 0;
}

#include <cstdlib>

#include "formats/plain/fastq.h"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

int fuzzFastq(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Alphabet& alphabet = fuzzAlphabet(data[0]);
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  SequenceSet set;
  CharReader in = CharReader::fromString(text);
  FastqContext context;
  context.source = "in.fq";
  const bool ok = readFastq(set, alphabet, in, context);
  require(ok == context.error.empty());
  require(ok || context.error.starts_with("in.fq line "));
  for (const Sequence& record : set.sequences) {
    require(record.name.has_value() && record.assignment.has_value());
    require(record.codes.size() == record.length && record.assignment->size() == record.length);
    require(record.assignmentKind == AssignmentKind::quality);
  }

  // What the writer makes of the records is FASTQ that reads back as them
  // (a CR in the input may stand at a line end only after writing).
  CharWriter out;
  writeFastq(set, out);
  SequenceSet again;
  CharReader back = CharReader::fromString(out.text());
  FastqContext backContext;
  require(readFastq(again, alphabet, back, backContext));
  require(again.sequences.size() == set.sequences.size());
  const bool exact = text.find('\r') == std::string_view::npos;
  for (std::size_t i = 0; i < set.sequences.size() && exact; ++i) {
    const Sequence& a = set.sequences[i];
    const Sequence& b = again.sequences[i];
    require(a.name == b.name && a.comment == b.comment && a.codes == b.codes &&
            a.assignment == b.assignment);
  }

  // Reverse complement only reverses a quality line.
  std::vector<std::string> before;
  for (const Sequence& record : set.sequences) before.push_back(*record.assignment);
  reverseComplement(set);
  for (std::size_t i = 0; i < set.sequences.size(); ++i) {
    const Sequence& record = set.sequences[i];
    if (!alphabet.hasComplement()) continue;
    require(std::string(before[i].rbegin(), before[i].rend()) == *record.assignment);
  }
  for (std::string_view writer : formatOwnNames(Direction::output)) {
    CharWriter other;
    writeSet(set, writer, other, 0);
  }
  return 0;
}

#include "formats/annotated/gff3.h"

int fuzzGff3(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Alphabet& alphabet = fuzzAlphabet(data[0]);
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // A text that is not GFF3 ends the run; what the writer writes must never.
  ThrowOnFailure guard;

  // The text as an annotation held for other records (--gff) ...
  FeatureKeyTable keys;
  Gff3Annotation annotation;
  CharReader annotationIn = CharReader::fromString(text);
  try {
    readGff3Annotation(annotation, keys, annotationIn, "fuzz");
  } catch (const RunFailed&) {
    return 0;
  }

  // ... and as a file with its own sequences (-I gff3), with both attached.
  SequenceSet input;
  CharReader in = CharReader::fromString(text);
  Gff3Input state;
  state.fileName = "fuzz";
  Sequence record;
  try {
    while (readGff3(record, alphabet, keys, in, state)) {
      attachFeatures(record, annotation);
      paintFeatures(record);
      input.sequences.push_back(std::move(record));
    }
  } catch (const RunFailed&) {
    return 0;
  }
  reportUnattachedFeatures(annotation);

  SequenceSet result;
  extractFeatures(result, input, 3, 2);
  joinSegments(result);
  for (const Sequence& whole : input.sequences) result.sequences.push_back(whole);

  // Written GFF3 reads back.
  CharWriter out;
  writeGff3(result, out, 60);
  SequenceSet back;
  FeatureKeyTable backKeys;
  CharReader again = CharReader::fromString(out.text());
  readGff3(back, alphabet, backKeys, again, "written");
  for (const char* writer : {"gb", "ann", "tab", "fasta"}) {
    CharWriter other;
    writeSet(result, writer, other, 0);
  }
  return 0;
}

#include <unistd.h>

#include "driver/indexed_input.h"
#include "formats/plain/fai.h"
#include "formats/plain/fasta.h"
#include "formats/plain/fastq.h"

int fuzzFai(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = data[0] % 17 + 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FaiBuilder whole, pieces;
  whole.feed(std::span<const char>(text.data(), text.size()));
  for (std::size_t at = 0; at < text.size(); at += step)
    pieces.feed(std::span<const char>(text.data() + at, std::min(step, text.size() - at)));
  auto a = whole.finish();
  auto b = pieces.finish();
  if (a.has_value() != b.has_value() || (a && formatFai(*a) != formatFai(*b))) std::abort();
  if (a) {
    auto back = parseFai(formatFai(*a), a->kind);
    if (!back || formatFai(*back) != formatFai(*a)) std::abort();
  }

  // The forged index: what follows the first NUL, or the built one.
  const std::size_t nul = text.find('\0');
  std::string file(text.substr(0, nul));
  std::string fai = nul != std::string_view::npos ? std::string(text.substr(nul + 1)) : a ? formatFai(*a) : "";
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz_fai_XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  const std::string path = folder + "/in.fa";
  auto put = [](const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  put(path, file);
  put(path + ".fai", fai);
  static const Alphabet ascii = alphabetNamed("ascii");
  auto input = IndexedInput::open(path);
  // Opened for some of its names (every other, and one it lacks), the input
  // takes their entries as the whole index has them, with the same bytes
  // before each: the checks of a part of the index pass where those of the
  // whole do.
  if (input) {
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < input->index().entries.size(); i += 2) wanted.push_back(input->index().entries[i].name);
    wanted.push_back("\n");  // no line of an index names it
    std::vector<std::string_view> names(wanted.begin(), wanted.end());
    auto some = IndexedInput::open(path, names, 1 + data[0] % 3);
    if (!some || some->index().entries.size() != wanted.size() - 1) std::abort();
    for (std::size_t k = 0; k + 1 < wanted.size(); ++k) {
      const FaiEntry& got = some->index().entries[k];
      const FaiEntry& want = input->index().entries[2 * k];
      if (some->entryOfName(k) != std::optional<std::size_t>(k) || got.name != want.name || got.offset != want.offset ||
          got.length != want.length || got.lineBases != want.lineBases || got.lineWidth != want.lineWidth ||
          got.qualOffset != want.qualOffset || some->recordRange(k) != input->recordRange(2 * k) ||
          some->matches(k) != input->matches(2 * k))
        std::abort();
    }
  }
  for (std::size_t i = 0; input && i < input->index().entries.size(); ++i) {
    const FaiEntry& e = input->index().entries[i];
    if (!input->matches(i) || e.length > (1u << 20)) continue;
    std::string letters, bytes;
    if (!input->letters(i, 0, e.length, letters) || !input->recordBytes(i, bytes)) continue;
    // The record is the last of its bytes (records the index leaves out
    // come before it).
    CharReader in = CharReader::fromString(bytes);
    Sequence record, last;
    FastqContext context;
    while (!in.eof()) {
      if (input->index().kind == FaiKind::fastq) {
        if (!readFastq(record, ascii, in, context)) break;
      } else {
        readFasta(record, ascii, in);
      }
      if (record.name) last = record;
    }
    // A FASTQ record the reader refuses is refused when streamed as well.
    if (!context.error.empty()) continue;
    std::vector<std::uint8_t> codes(letters.size());
    encodeBytes(ascii, letters.data(), letters.size(), codes.data());
    if (last.name != e.name || !std::equal(codes.begin(), codes.end(), last.codes.begin(), last.codes.end()))
      std::abort();
  }
  // Read through a plan of its ranges (neighbouring ones read together),
  // every answer is the one read without.
  auto planned = IndexedInput::open(path);
  if ((input == nullptr) != (planned == nullptr)) std::abort();
  if (!input) return 0;
  std::vector<IndexedInput::ByteRange> ranges;
  const std::size_t count = input->index().entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& r : planned->checkRanges(i)) ranges.push_back(r);
    ranges.push_back(planned->recordRange(i));
    const std::uint64_t length = std::min<std::uint64_t>(input->index().entries[i].length, 1u << 20);
    ranges.push_back(planned->letterRange(i, length / 3, length));
  }
  planned->readAhead(ranges);
  for (std::size_t i = 0; i < count; ++i) {
    if (input->matches(i) != planned->matches(i)) std::abort();
    std::string apart, together;
    if (input->recordBytes(i, apart) != planned->recordBytes(i, together) || apart != together) std::abort();
    const std::uint64_t length = std::min<std::uint64_t>(input->index().entries[i].length, 1u << 20);
    if (input->letters(i, length / 3, length, apart) != planned->letters(i, length / 3, length, together) ||
        apart != together)
      std::abort();
  }
  return 0;
}

#include "driver/region_list.h"
#include "ops/regions.h"

int fuzzRegions(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ThrowOnFailure guard;
  const std::uint8_t pick = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const RegionFile kind = pick & 1 ? RegionFile::bed : RegionFile::regions;

  // Every line through its parser: a region either way or a reason.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    Region region;
    BedLine what;
    const char* reason =
        kind == RegionFile::bed ? parseBedLine(text.substr(at, end - at), region, what)
                                : parseRegion(text.substr(at, end - at), region);
    if (reason == nullptr && kind == RegionFile::bed && what == BedLine::region) {
      if (!region.end || *region.end < region.start) std::abort();
      std::uint64_t last = region.start;
      for (const Region::Block& block : region.blocks) {
        if (block.start < last || block.end < block.start || block.end > *region.end) std::abort();
        last = block.end;
      }
    }
    at = end + 1;
  }

  RegionList list;
  CharReader in = CharReader::fromString(text);
  try {
    readRegionLines(in, "fuzz", kind, list);
  } catch (const RunFailed&) {
    return 0;  // a bad line ends the run, as it does in the program
  }
  if (list.regions.size() > 2000) list.regions.resize(2000);

  // Records named after the first regions, each named twice in a row.
  static const Alphabet dna2 = alphabetNamed("dna2");
  std::vector<Sequence> records;
  for (std::size_t i = 0; i < list.regions.size() && records.size() < 8; ++i) {
    const Region& region = list.regions[i];
    for (int copy = 0; copy < 2; ++copy) {
      Sequence record;
      record.name = i % 3 == 2 && region.wholeName ? *region.wholeName : region.name;
      record.alphabet = &dna2;
      record.length = static_cast<std::uint32_t>((pick >> 2) * 7 + i * 13 + static_cast<unsigned>(copy));
      for (std::uint32_t k = 0; k < record.length; ++k) record.codes.push_back(static_cast<std::uint8_t>(k % 4));
      records.push_back(std::move(record));
    }
  }
  RegionCut cut;
  cut.list = &list;
  cut.rules = RegionRules{static_cast<std::uint32_t>(pick & 2 ? 5 : 0), static_cast<std::uint32_t>(pick & 2 ? 9 : 0),
                          (pick & 128) != 0};
  std::vector<std::string> sources;
  cut.handOn = [&](SequenceSet& pieces) {
    for (const Sequence& piece : pieces.sequences) {
      if (!piece.origin || piece.origin->end < piece.origin->start) std::abort();
      if (piece.codes.size() != piece.length) std::abort();
      if (piece.origin->blocks.empty() && piece.length != piece.origin->end - piece.origin->start) std::abort();
      sources.push_back(piece.origin->source);
    }
  };
  startRegionCut(cut);
  for (const Sequence& record : records) cutRegions(cut, record);
  finishRegionCut(cut);
  return 0;
}
