#include "driver/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "driver/options.h"
#include "driver/output.h"
#include "fuzz_entry.h"

namespace {

// The lines of --help from the one that starts with `from` up to the one
// that starts with `to`.
std::string paragraph(std::string_view from, std::string_view to) {
  const std::string usage = usageText();
  const std::size_t begin = usage.find(from);
  const std::size_t end = usage.find(to, begin);
  return begin == std::string::npos || end == std::string::npos ? "" : usage.substr(begin, end - begin);
}

// A whole item of a list: "fsa," and not the "fsa" of another name.
bool listed(const std::string& text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    const char after = at + name.size() < text.size() ? text[at + name.size()] : '\n';
    if ((before == ' ' || before == '\n') && (after == ',' || after == ' ' || after == '\n')) return true;
  }
  return false;
}

std::vector<std::string> readerTargets() {
  std::vector<std::string> names;
  std::ifstream file(SEQCUT_FUZZ_READER_TARGETS);
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

TEST(FormatTable, EveryNameInHelp) {
  const std::string inputs = paragraph("  -I FORMAT", "  -O FORMAT");
  const std::string outputs = paragraph("  -O FORMAT", "  -A NAME");
  ASSERT_FALSE(inputs.empty());
  ASSERT_FALSE(outputs.empty());
  for (const FormatEntry& format : formatTable()) {
    for (const auto& [side, text] : {std::pair{format.reader != nullptr, &inputs},
                                     std::pair{format.writer != nullptr, &outputs}}) {
      if (!side) continue;
      if (!format.helpNames.empty()) {
        // A run of names shown as "first..last".
        EXPECT_EQ(format.helpNames, std::string(format.names.front()) + ".." + std::string(format.names.back()));
        EXPECT_TRUE(listed(*text, format.helpNames)) << format.helpNames;
        continue;
      }
      for (std::string_view name : format.names) EXPECT_TRUE(listed(*text, name)) << name;
    }
  }
}

// The manual's FORMATS section describes the formats by hand: each item's
// term names formats, and every name of the table is in a term (a run shown
// as "ssa1 ... ssa9" by its ends) or set in bold in its format's text.
TEST(FormatTable, EveryNameInTheManual) {
  std::ifstream file(SEQCUT_MANUAL);
  std::vector<std::string> lines;
  bool inSection = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(".SH")) inSection = line == ".SH FORMATS";
    else if (inSection) lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty()) << SEQCUT_MANUAL;
  std::vector<std::string> terms, bold;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(".B")) continue;
    std::vector<std::string>& into = i > 0 && lines[i - 1] == ".TP" ? terms : bold;
    // The words of ".BR a \", \" b": every other quoted part is a separator.
    std::string text = lines[i].substr(lines[i].find(' ') + 1);
    std::string word;
    for (char c : text + ' ') {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        word += c;
      } else {
        if (!word.empty()) into.push_back(word);
        word.clear();
      }
    }
  }
  auto in = [](const std::vector<std::string>& words, std::string_view name) {
    return std::find(words.begin(), words.end(), name) != words.end();
  };
  std::vector<std::string_view> all;
  for (const FormatEntry& format : formatTable()) {
    for (std::string_view name : format.names) {
      all.push_back(name);
      const bool inRun = !format.helpNames.empty() && name != format.names.front() && name != format.names.back();
      EXPECT_TRUE(inRun || in(terms, name) || in(bold, name)) << name << " is not in the manual's FORMATS";
    }
  }
  // Alphabets share the section; every other term word is a format.
  for (const std::string& word : terms) {
    const bool format = std::find(all.begin(), all.end(), word) != all.end();
    EXPECT_TRUE(format || isKnownAlphabet(word)) << word << " is in the manual but not a format";
  }
}

TEST(FormatTable, EveryNameReachedByTheFuzzers) {
  std::vector<std::string> inputs = fuzzedFormatNames(Direction::input);
  for (const std::string& target : readerTargets()) inputs.push_back(target);
  const std::vector<std::string> outputs = fuzzedFormatNames(Direction::output);
  // What the fuzzers choose selects every reader and writer a name selects.
  for (const FormatEntry& format : formatTable()) {
    for (std::string_view name : format.names) {
      if (format.reader != nullptr) {
        EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [&](const std::string& fuzzed) {
          auto found = findReader(fuzzed);
          return found && found->entry == findReader(name)->entry;
        })) << "input format " << name;
      }
      if (format.writer != nullptr) {
        EXPECT_TRUE(std::any_of(outputs.begin(), outputs.end(), [&](const std::string& fuzzed) {
          auto found = findWriter(fuzzed);
          return found && found->entry == findWriter(name)->entry;
        })) << "output format " << name;
      }
    }
  }
}

TEST(FormatTable, FuzzedNamesAndReaderTargetsAreFormats) {
  for (const std::string& name : fuzzedFormatNames(Direction::input)) EXPECT_TRUE(findReader(name)) << name;
  for (const std::string& name : fuzzedFormatNames(Direction::output)) EXPECT_TRUE(findWriter(name)) << name;
  const std::vector<std::string> targets = readerTargets();
  EXPECT_FALSE(targets.empty());
  for (const std::string& name : targets) EXPECT_TRUE(findReader(name)) << name;
}

TEST(FormatTable, NoNameTwice) {
  std::vector<std::string_view> all;
  for (const FormatEntry& format : formatTable()) {
    EXPECT_FALSE(format.names.empty());
    EXPECT_TRUE(format.reader != nullptr || format.writer != nullptr) << format.names.front();
    all.insert(all.end(), format.names.begin(), format.names.end());
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(equalsIgnoreCase(all[i], all[j])) << all[i];
}

TEST(FormatTable, FoundInAnyCaseAsTheTableSpellsIt) {
  const struct {
    const char* description;
    std::string_view given;
    std::optional<std::string_view> reader, writer;
  } cases[] = {
      {"own name", "fasta", "fasta", "fasta"},
      {"alias in capitals", "GENBANK", "genbank", "genbank"},
      {"track of SSA: read only", "Ssa7", "ssa7", std::nullopt},
      {"interleaved SSA: written only", "ssai", std::nullopt, "ssai"},
      {"unknown", "fastqq", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto reader = findReader(c.given);
    auto writer = findWriter(c.given);
    EXPECT_EQ(reader ? std::optional(reader->name) : std::nullopt, c.reader) << c.description;
    EXPECT_EQ(writer ? std::optional(writer->name) : std::nullopt, c.writer) << c.description;
  }
}

// A format that needs the whole result writes nothing before its finish.
TEST(FormatTable, WholeResultWritersWaitForFinish) {
  static const Alphabet alphabet = alphabetNamed("dna2");
  const Sequence piece = makeRecord(alphabet, "r", "ACGTAC");
  for (const FormatEntry& format : formatTable()) {
    if (format.writer == nullptr) continue;
    CharWriter out;
    PieceWriter writer(format.names.front(), out);
    writer.write(piece);
    const std::string before = out.text();
    writer.finish();
    const std::string after = out.text();
    if (format.writer->delivery == Delivery::wholeResult) {
      EXPECT_EQ(before, "") << format.names.front();
      EXPECT_NE(after, "") << format.names.front();
    }
  }
}

TEST(FormatHelp, BrokenIntoLinesOfTheWidth) {
  const std::string text = formatHelp(Direction::output, "  -O FORMAT output: ", "tab", 40);
  EXPECT_TRUE(text.starts_with("  -O FORMAT output: tab (default),\n                    fasta, fsa, fastq,\n"))
      << text;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    EXPECT_LE(end - start, 40u) << text.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_TRUE(text.ends_with(" length, stats\n")) << text;
}

}  // namespace
