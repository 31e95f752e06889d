// The command line: short options as getopt reads them, long options anywhere
// on the line, and the operands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// --shard K/N: the K-th of N byte ranges of each operand (1 <= K <= N).
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
};

struct Options {
  std::string alphabetName = "ascii";  // -A; each occurrence replaces the alphabet
  std::string inputFormat = "auto";    // -I; "auto": found from each operand's first bytes
  std::string outputFormat = "tab";    // -O
  std::optional<std::string> searchPattern;      // -s
  std::optional<std::string> assignmentPattern;  // -a
  std::optional<std::string> featurePattern;     // -f
  std::uint32_t before = 0;  // -b
  std::uint32_t after = 0;   // -e
  bool both = false;          // -B
  bool complement = false;    // -C
  bool removeGaps = false;    // -D
  bool join = false;          // -j
  bool translations = false;  // -t
  bool whole = false;         // -w, --whole: every record as a piece
  bool help = false;          // -h, --help
  bool version = false;       // --version

  // Search (-s, and -a where noted).
  bool iupac = false;                         // --iupac
  bool bothStrands = false;                   // --both-strands
  std::optional<std::uint32_t> mismatches;    // --mismatches K
  bool circular = false;                      // --circular (-s and -a)
  bool cutFlanks = false;                     // --cut-flanks (-s and -a)

  // Annotation and proteins.
  std::vector<std::string> gffFiles;          // --gff FILE, repeatable
  bool translate = false;                     // --translate
  std::optional<unsigned> table;              // --table N
  bool checkTranslations = false;             // --check-translations
  std::optional<std::string> qualifierPattern;  // --qualifier REGEX
  std::optional<std::string> label;           // --label QUALIFIER

  // Regions, and which records are cut at all.
  std::vector<std::string> regions;           // -r, --region REGION, repeatable
  std::vector<std::string> regionFiles;       // --regions FILE, repeatable
  std::vector<std::string> bedFiles;          // --bed FILE, repeatable
  std::optional<std::string> namesFile;       // --names FILE
  std::optional<std::string> namePattern;     // --name REGEX
  bool invert = false;                        // --invert
  std::optional<std::uint32_t> minLength;     // --min-length N
  std::optional<std::uint32_t> maxLength;     // --max-length N

  // Running.
  std::optional<bool> progress;               // --progress / --no-progress; none: when stderr is a terminal
  std::optional<Shard> shard;                 // --shard K/N
  bool index = false;                         // --index: write FILE.fai (and .gzi) instead of cutting

  // Output.
  std::optional<std::uint32_t> lineWidth;     // --line-width N (0: one line); none: each format's own
  std::optional<std::string> outputFile;      // -o FILE; "-" or none: standard output
  std::optional<std::uint32_t> compressLevel; // --compress-level N

  // --threads N: workers that read (FASTA, FASTQ, tab, PIR, NBRF, SSA,
  // raw, free and how, in blocks of whole records) and cut records side by side; 1 is the one-thread
  // engine. 1 here, for a run made in the program's own code; the command
  // line's default is defaultThreadCount(), unless --threads was given.
  std::uint32_t threads = 1;
  bool threadsGiven = false;

  std::vector<std::string> operands;
};

/// Parses the command line with the C library's getopt_long (its diagnostics
/// and argument permutation included). Returns none after an error was
/// reported on standard error; the status is then 1.
std::optional<Options> parseOptions(int argc, char** argv);

/// The threads a run of the command line takes without --threads: the
/// cores this process may run on, at most 4 (as seqkit's default; more gain
/// little on the reading tasks, whose reading thread then leads).
std::uint32_t defaultThreadCount();

/// The text of --help.
const char* usageText();
