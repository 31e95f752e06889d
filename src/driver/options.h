// The command line: getopt over "A:I:O:BCDs:a:f:jtb:e:" and the operands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
  std::string alphabetName = "ascii";  // -A; each occurrence replaces the alphabet
  std::string inputFormat = "tab";     // -I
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
  std::vector<std::string> operands;
};

/// Parses the options with the C library's getopt (its diagnostics and argument
/// permutation included). Returns none after getopt reported an error.
std::optional<Options> parseOptions(int argc, char** argv);

/// The text of --help.
const char* usageText();
