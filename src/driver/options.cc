#include "driver/options.h"

#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/compress_writer.h"
#include "core/diag.h"
#include "driver/formats.h"

namespace {

// Codes of the long options that have no short form.
enum LongOnly : int {
  kVersion = 256,
  kIupac,
  kBothStrands,
  kMismatches,
  kCircular,
  kCutFlanks,
  kGff,
  kTranslate,
  kTable,
  kCheckTranslations,
  kQualifier,
  kLabel,
  kProgress,
  kNoProgress,
  kShard,
  kLineWidth,
  kCompressLevel,
  kIndex,
  kRegions,
  kBed,
  kNames,
  kName,
  kInvert,
  kMinLength,
  kMaxLength,
  kThreads,
};

const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"whole", no_argument, nullptr, 'w'},
    {"iupac", no_argument, nullptr, kIupac},
    {"both-strands", no_argument, nullptr, kBothStrands},
    {"mismatches", required_argument, nullptr, kMismatches},
    {"circular", no_argument, nullptr, kCircular},
    {"cut-flanks", no_argument, nullptr, kCutFlanks},
    {"gff", required_argument, nullptr, kGff},
    {"translate", no_argument, nullptr, kTranslate},
    {"table", required_argument, nullptr, kTable},
    {"check-translations", no_argument, nullptr, kCheckTranslations},
    {"qualifier", required_argument, nullptr, kQualifier},
    {"label", required_argument, nullptr, kLabel},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"shard", required_argument, nullptr, kShard},
    {"line-width", required_argument, nullptr, kLineWidth},
    {"compress-level", required_argument, nullptr, kCompressLevel},
    {"index", no_argument, nullptr, kIndex},
    {"region", required_argument, nullptr, 'r'},
    {"regions", required_argument, nullptr, kRegions},
    {"bed", required_argument, nullptr, kBed},
    {"names", required_argument, nullptr, kNames},
    {"name", required_argument, nullptr, kName},
    {"invert", no_argument, nullptr, kInvert},
    {"min-length", required_argument, nullptr, kMinLength},
    {"max-length", required_argument, nullptr, kMaxLength},
    {"threads", required_argument, nullptr, kThreads},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number that fits in 32 bits; none for anything else.
std::optional<std::uint32_t> wholeNumber(const char* text) {
  if (*text < '0' || *text > '9') return std::nullopt;
  std::uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Sets an option that takes a whole number from its text; false once
// "--NAME takes a whole number" was reported for anything else.
bool takeNumber(const char* name, const char* text, std::optional<std::uint32_t>& into) {
  into = wholeNumber(text);
  if (!into) reportError("--%s takes a whole number, not '%s'\n", name, text);
  return into.has_value();
}

std::optional<Shard> shardOf(const char* text) {
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return std::nullopt;
  std::string index(text, slash);
  auto k = wholeNumber(index.c_str());
  auto n = wholeNumber(slash + 1);
  if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k, *n};
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  optind = 0;  // a full re-initialisation of GNU getopt, so repeated calls start afresh
  int c;
  while ((c = getopt_long(argc, argv, "A:I:O:BCDs:a:f:jtb:e:who:r:", kLongOptions, nullptr)) != -1) {
    switch (c) {
      case 'A': options.alphabetName = optarg; break;
      case 'I': options.inputFormat = optarg; break;
      case 'O': options.outputFormat = optarg; break;
      case 'B': options.both = true; break;
      case 'C': options.complement = true; break;
      case 'D': options.removeGaps = true; break;
      case 's': options.searchPattern = optarg; break;
      case 'a': options.assignmentPattern = optarg; break;
      case 'f': options.featurePattern = optarg; break;
      case 'j': options.join = true; break;
      case 't': options.translations = true; break;
      // Flank lengths: whole numbers of positions that fit in 32 bits (a
      // sign, trailing text, no digits or a larger value would otherwise
      // be read as some other length without a word).
      case 'b':
      case 'e': {
        auto positions = wholeNumber(optarg);
        if (!positions) {
          reportError("-%c needs a whole number of positions, not '%s'\n", c, optarg);
          return std::nullopt;
        }
        (c == 'b' ? options.before : options.after) = *positions;
        break;
      }
      case 'w': options.whole = true; break;
      case 'h': options.help = true; break;
      case kVersion: options.version = true; break;
      case kIupac: options.iupac = true; break;
      case kBothStrands: options.bothStrands = true; break;
      case kMismatches:
        if (!takeNumber("mismatches", optarg, options.mismatches)) return std::nullopt;
        break;
      case kCircular: options.circular = true; break;
      case kCutFlanks: options.cutFlanks = true; break;
      case kGff: options.gffFiles.emplace_back(optarg); break;
      case kTranslate: options.translate = true; break;
      case kTable: {
        auto number = wholeNumber(optarg);
        if (!number) {
          reportError("Unknown genetic code %s\n", optarg);
          return std::nullopt;
        }
        options.table = *number;
        break;
      }
      case kCheckTranslations: options.checkTranslations = true; break;
      case kQualifier: options.qualifierPattern = optarg; break;
      case kLabel: options.label = optarg; break;
      case kProgress: options.progress = true; break;
      case kNoProgress: options.progress = false; break;
      case kShard:
        options.shard = shardOf(optarg);
        if (!options.shard) {
          reportError("--shard takes K/N with 1 <= K <= N, not '%s'\n", optarg);
          return std::nullopt;
        }
        break;
      case kLineWidth:
        if (!takeNumber("line-width", optarg, options.lineWidth)) return std::nullopt;
        break;
      case 'o': options.outputFile = optarg; break;
      case kCompressLevel:
        if (!takeNumber("compress-level", optarg, options.compressLevel)) return std::nullopt;
        break;
      case kIndex: options.index = true; break;
      case 'r': options.regions.emplace_back(optarg); break;
      case kRegions: options.regionFiles.emplace_back(optarg); break;
      case kBed: options.bedFiles.emplace_back(optarg); break;
      case kNames: options.namesFile = optarg; break;
      case kName: options.namePattern = optarg; break;
      case kInvert: options.invert = true; break;
      case kMinLength:
        if (!takeNumber("min-length", optarg, options.minLength)) return std::nullopt;
        break;
      case kMaxLength:
        if (!takeNumber("max-length", optarg, options.maxLength)) return std::nullopt;
        break;
      case kThreads: {
        auto number = wholeNumber(optarg);
        if (!number || *number < 1) {
          reportError("--threads needs a whole number of at least 1\n");
          return std::nullopt;
        }
        options.threads = *number;
        options.threadsGiven = true;
        break;
      }
      default: return std::nullopt;
    }
  }
  for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
  if (options.outputFile && options.outputFile->empty()) {
    reportError("-o needs a file name (\"-\" for standard output)\n");
    return std::nullopt;
  }
  // The level is told for the compression the name chooses; a plain output
  // file, or standard output, takes none.
  const OutputCompression kind = options.outputFile ? compressionForName(*options.outputFile) : OutputCompression::none;
  if (options.compressLevel && kind != OutputCompression::none) {
    const LevelRange range = levelRange(kind);
    if (*options.compressLevel < static_cast<std::uint32_t>(range.lowest) ||
        *options.compressLevel > static_cast<std::uint32_t>(range.highest)) {
      reportError("--compress-level for %s is %d to %d, not %u\n", options.outputFile->c_str(), range.lowest,
                  range.highest, *options.compressLevel);
      return std::nullopt;
    }
  }
  return options;
}

const char* usageText() {
  // The format lines come from the format table, in lines of at most 79
  // characters.
  static const std::string text =
      std::string(
      "Usage: seqcut [OPTIONS] [FILE...]\n"
      "Cuts pieces out of sequence files; writes them to standard output or -o FILE.\n"
      "FILE may be \"-\" for standard input (the default). Compressed input (gzip,\n"
      "bzip2, xz, zstd, .Z) is found by its first bytes and decoded in the process.\n"
      "\n"
      "What to cut (pieces appear in this order; without any, nothing is written):\n"
      "  -w, --whole  every record as it is\n"
      "  -s REGEX  every match of a POSIX extended regular expression in the sequence\n"
      "  -a REGEX  every match in the assignment line\n"
      "  -f REGEX  every feature whose key matches (annotated input)\n"
      "  -t        the stored /translation of every CDS feature\n"
      "  -r REGION NAME, NAME:FROM-TO or NAME:FROM- (from 1, both ends included);\n"
      "            repeatable (--region)\n"
      "  --regions FILE  one REGION a line\n"
      "  --bed FILE      BED3 to BED12 regions (name, strand, blocks); repeatable\n"
      "\n"
      "How:\n"
      "  -b N      N positions before each piece of -s, -a, -f and -r (default 0)\n"
      "  -e N      N positions after each piece (default 0)\n"
      "  -j        join the segments of each -f feature (splice out introns) and\n"
      "            the blocks of each BED12 region\n"
      "  -D        remove gaps (code 0 of the alphabet) before cutting\n"
      "  -C        reverse-complement the pieces\n"
      "  -B        write the pieces, then their reverse complements\n"
      "\n"
      "Search (-s; the last two also -a):\n"
      "  --iupac          pattern letters are IUPAC nucleotide codes, either case\n"
      "  --both-strands   search the reverse strand as well\n"
      "  --mismatches K   a pattern of letters with at most K mismatches\n"
      "  --circular       records are circular: hits and flanks run across the origin\n"
      "  --cut-flanks     keep hits whose flanks pass an end, flanks cut there\n"
      "\n"
      "Annotation and proteins:\n"
      "  --gff FILE            features from a GFF3 file, matched by record name\n"
      "  --translate           write nucleotide pieces as proteins\n"
      "  --table N             genetic code N (NCBI numbers)\n"
      "  --check-translations  compare stored /translation values with the bases\n"
      "  --qualifier REGEX     with -f and -t: only features whose qualifiers match\n"
      "  --label QUALIFIER     name pieces of -f and -t by a qualifier's value\n"
      "\n"
      "Which records (before any cutting; the name is the one -w writes):\n"
      "  --names FILE      only records whose name is the first word of a line\n"
      "  --name REGEX      only records whose name matches\n"
      "  --invert          the records --names and --name leave out instead\n"
      "  --min-length N    only records of at least N positions\n"
      "  --max-length N    only records of at most N positions\n"
      "\n"
      "Running:\n"
      "  --progress, --no-progress  a progress line on standard error (default: when\n"
      "                             it is a terminal that standard output is not)\n"
      "  --shard K/N      only the records that begin in the K-th of N parts of each file\n"
      "  --index          write FILE.fai (and FILE.gzi for BGZF) for each FASTA or FASTQ\n"
      "                   FILE, as samtools faidx does, and cut nothing\n"
      "\n"
      "Output (standard output without -o):\n"
      "  -o FILE              write the pieces to FILE (\"-\": standard output); a name\n"
      "                       ending in .gz or .bgz is written as BGZF (gzip that\n"
      "                       samtools faidx indexes), .bz2, .xz or .zst compressed\n"
      "  --compress-level N   BGZF 0-9 (default 6), bzip2 1-9 (9), xz 0-9 (6),\n"
      "                       zstd 1-19 (3)\n"
      "  --threads N      cut on N threads (default: the cores the process may use,\n"
      "                   at most 4); the output is that of one thread\n"
      "\n"
      "Formats and alphabet (names in any case):\n")
      + formatHelp(Direction::input, "  -I FORMAT input:  ", Options{}.inputFormat, 79)
      + formatHelp(Direction::output, "  -O FORMAT output: ", Options{}.outputFormat, 79)
      + "  -A NAME   alphabet: ascii (default), dna1, dna2 (or dna), rna1, rna2 (or rna),\n"
      "            protein, binary; any other name gives the alphanumeric alphabet\n"
      "  --line-width N  FASTA, PIR and NBRF sequence lines of N symbols (0: each\n"
      "                  sequence on one line; default 60); FASTQ is never wrapped,\n"
      "                  GenBank and EMBL keep their fixed layout\n"
      "Without -I (or with -I auto) each FILE is read in the format its first bytes\n"
      "show, after decompression: '>' fasta, '@' then a sequence line and a '+' line\n"
      "fastq, LOCUS gb, \"ID   \" embl, ##gff-version gff3, anything else tab.\n"
      "\n"
      "Example: every EcoRI site with 10 bases on each side, as FASTA:\n"
      "  seqcut -A dna2 -I fasta -O fasta -s GAATTC -b 10 -e 10 genome.fa.gz\n"
      "\n"
      "  -h, --help  show this text\n"
      "  --version   show the version\n"
      "Exit status: 0 done, 1 command-line error, 2 input or output error,\n"
      "3 stored translations differ (--check-translations).\n";
  return text.c_str();
}

std::uint32_t defaultThreadCount() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return static_cast<std::uint32_t>(std::clamp(CPU_COUNT(&cores), 1, 4));
}
