#include "driver/options.h"

#include <unistd.h>

#include <cstdlib>

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  optind = 0;  // a full re-initialisation of GNU getopt, so repeated calls start afresh
  int c;
  while ((c = getopt(argc, argv, "A:I:O:BCDs:a:f:jtb:e:")) != -1) {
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
      // strtoul as the numbers have always been read: trailing text is
      // ignored, no digits give 0, and the value is kept modulo 2^32.
      case 'b': options.before = static_cast<std::uint32_t>(std::strtoul(optarg, nullptr, 10)); break;
      case 'e': options.after = static_cast<std::uint32_t>(std::strtoul(optarg, nullptr, 10)); break;
      default: return std::nullopt;
    }
  }
  for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
  return options;
}

const char* usageText() {
  return
      "Usage: seqcut [OPTIONS] [FILE...]\n"
      "Cuts pieces out of sequence files and writes them to standard output.\n"
      "FILE may be \"-\" for standard input (the default); names ending in .gz, .bz2\n"
      "or .Z are read through gzip, bzip2 or compress.\n"
      "\n"
      "What to cut (pieces appear in this order; without any, nothing is written):\n"
      "  -s REGEX  every match of a POSIX extended regular expression in the sequence\n"
      "  -a REGEX  every match in the assignment line\n"
      "  -f REGEX  every feature whose key matches (annotated input)\n"
      "  -t        the stored /translation of every CDS feature\n"
      "\n"
      "How:\n"
      "  -b N      N positions before each piece of -s, -a and -f (default 0)\n"
      "  -e N      N positions after each piece (default 0)\n"
      "  -j        join the segments of each -f feature (splice out introns)\n"
      "  -D        remove gaps (code 0 of the alphabet) before cutting\n"
      "  -C        reverse-complement the pieces\n"
      "  -B        write the pieces, then their reverse complements\n"
      "\n"
      "Formats and alphabet (names in any case):\n"
      "  -I FORMAT input:  tab (default), fasta, fsa, gb, genbank, embl, pir, raw,\n"
      "                    free, ssa, ssa1..ssa9, how\n"
      "  -O FORMAT output: tab (default), fasta, fsa, gb, genbank, embl, ann, pir, raw,\n"
      "                    ssa, ssai, how, lab, col, column, sparse, skews, con,\n"
      "                    consensus, phylip, phylipi, count, cnt, length\n"
      "  -A NAME   alphabet: ascii (default), dna1, dna2, rna1, rna2, protein, binary;\n"
      "            any other name gives the alphanumeric alphabet\n"
      "\n"
      "Example: every EcoRI site with 10 bases on each side, as FASTA:\n"
      "  seqcut -A dna2 -I fasta -O fasta -s GAATTC -b 10 -e 10 genome.fa.gz\n"
      "\n"
      "  --help     show this text\n"
      "  --version  show the version\n"
      "Exit status: 0 done, 1 command-line error, 2 input or output error.\n";
}
