#include "driver/output.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/alphabet.h"

namespace {

// What the writer of `format` makes of one record, with or without its
// assignment line.
std::string written(std::string_view format, bool withLine) {
  static const Alphabet alphabet = alphabetNamed("dna2");
  SequenceSet set;
  Sequence& record = set.sequences.emplace_back();
  record.name = "r";
  record.alphabet = &alphabet;
  record.codes.resize(6);
  for (std::size_t i = 0; i < 6; ++i) record.codes[i] = alphabet.lookup[static_cast<unsigned char>("ACGTAC"[i])];
  record.length = 6;
  if (withLine) record.assignment = "<<..>>";
  CharWriter out;
  writeSet(set, format, out, 0);
  return out.text();
}

// A run skips painting when nothing shows the line, so every writer whose
// output changes with the line must say that it shows it, and no other.
TEST(WritesAssignment, ExactlyTheWritersWhoseOutputShowsTheLine) {
  for (std::string_view name : outputFormatNames()) {
    const bool shows = written(name, true) != written(name, false);
    EXPECT_EQ(writesAssignment(name), shows) << name;
  }
}

TEST(WritesAssignment, UnknownFormat) { EXPECT_FALSE(writesAssignment("nonesuch")); }

// Two passes over a result of two pieces, as -B makes them.
std::string twoPasses(std::string_view format) {
  static const Alphabet alphabet = alphabetNamed("dna2");
  Sequence piece;
  piece.name = "p";
  piece.alphabet = &alphabet;
  piece.codes.resize(2);
  piece.codes[0] = piece.codes[1] = alphabet.lookup[static_cast<unsigned char>('G')];
  piece.length = 2;
  CharWriter out;
  PieceWriter writer(format, out);
  writer.write(piece);
  writer.write(piece);
  writer.endPass();
  writer.write(piece);
  writer.write(piece);
  writer.finish();
  return out.text();
}

std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PieceWriter, EachPassOfTheResultOnItsOwn) {
  const struct {
    const char* description;
    std::string_view format;
    std::string_view mark;  // what each whole result holds once
    std::size_t times;
  } cases[] = {
      {"a count per pass", "count", "2\n", 2},
      {"a PHYLIP data set per pass", "phylip", "   2      2\n", 2},
      {"interleaved PHYLIP too", "phylipi", "   2      2\n", 2},
      {"a table of statistics per pass", "stats", "file\tformat", 2},
      {"GFF3: one document for both", "gff3", "##gff-version 3\n", 1},
      {"per piece: every piece once", "fasta", ">p\n", 4},
  };
  for (const auto& c : cases) {
    const std::string text = twoPasses(c.format);
    EXPECT_EQ(occurrences(text, c.mark), c.times) << c.description << "\n" << text;
  }
}

}  // namespace
