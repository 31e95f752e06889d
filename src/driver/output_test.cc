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

}  // namespace
