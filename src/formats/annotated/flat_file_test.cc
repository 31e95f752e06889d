/*
 * Tests the line helpers on strings held in memory, then the GenBank and EMBL readers on input
 * that arrives in pieces. The helper tests check both the text returned and the bytes left unread,
 * because the next read starts from there. For the readers, a child process feeds a pipe while the
 * parent parses it, and each record is then flattened to one string that holds its name, letters
 * and feature count.
 */
#include "formats/annotated/flat_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "formats/annotated/embl.h"
#include "formats/annotated/genbank.h"

namespace {

// The bytes a reader has left unread.
std::string rest(CharReader& in) {
  std::string text;
  // The character stays an int until it has been compared with EOF, and is narrowed only when
  // stored.
  for (int c = in.get(); c != EOF; c = in.get()) text.push_back(static_cast<char>(c));
  return text;
}

TEST(FlatFileLines, WhatEachHelperReadsAndLeaves) {
  enum class Helper { skipLine, readRestOfLine, skipRecordEnd };
  const struct {
    const char* what;
    Helper helper;
    const char* input;
    const char* read;  // what readRestOfLine appends
    const char* left;
  } cases[] = {
      {"skip to the newline", Helper::skipLine, "ab\ncd\n", "", "cd\n"},
      {"skip a last line without newline", Helper::skipLine, "ab", "", ""},
      {"skip an empty line", Helper::skipLine, "\n\ncd", "", "\ncd"},
      {"read keeps a carriage return", Helper::readRestOfLine, "ab\r\ncd", "ab\r", "cd"},
      {"read a last line without newline", Helper::readRestOfLine, "ab cd", "ab cd", ""},
      {"read stops at the first newline", Helper::readRestOfLine, "\nab\n", "", "ab\n"},
      {"record end and the layout after it", Helper::skipRecordEnd, "//\r\n \t\r\n\nLOCUS", "", "LOCUS"},
      {"record end at the input's end", Helper::skipRecordEnd, "//", "", ""},
      {"blanks before the next record go too", Helper::skipRecordEnd, "//\n  ID", "", "ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CharReader in = CharReader::fromString(c.input);
    std::string read;
    switch (c.helper) {
      case Helper::skipLine: skipLine(in); break;
      case Helper::readRestOfLine: readRestOfLine(in, read); break;
      case Helper::skipRecordEnd: skipRecordEnd(in); break;
    }
    // The two skipping helpers never touch this string, so their rows expect it to be empty.
    EXPECT_EQ(read, c.read);
    // Draining the reader shows that the helper stopped at the right byte: skipLine on "\n\ncd"
    // must leave the second newline in place.
    EXPECT_EQ(rest(in), c.left);
  }
}

// The start offset is the length of the keyword, 5 for LOCUS and 2 for ID. In "ID   ;x" the blanks
// are passed up to offset 5, where the semicolon is itself an end byte, so the word has length
// zero.
TEST(FlatFileLines, FirstWord) {
  const struct {
    const char* what;
    const char* line;
    std::size_t from;
    const char* ends;
    const char* word;
  } cases[] = {
      {"after blanks", "LOCUS  \t AB123  1 bp", 5, " \t\r", "AB123"},
      {"to the line's end", "LOCUS       AB123", 5, " \t\r", "AB123"},
      {"a carriage return ends it", "LOCUS AB123\r", 5, " \t\r", "AB123"},
      {"blanks only", "LOCUS    ", 5, " \t\r", ""},
      {"nothing after the keyword", "ID", 2, " \t\r;", ""},
      {"a semicolon ends an ID word", "ID   X56734; SV 1;", 2, " \t\r;", "X56734"},
      {"a word that starts with an end byte is empty", "ID   ;x", 2, " \t\r;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(firstWord(c.line, c.from, c.ends), c.word);
  }
}

// Selects both the reader to call and the key table that goes with it.
enum class FlatFormat { genbank, embl };

// The records of `pieces` read through a pipe, each piece written by a child
// process in a write of its own after a pause, so that the reader's refills
// fall between the pieces: a line start, a "//" or a line end split there.
SequenceSet readPieces(FlatFormat format, const std::vector<std::string>& pieces, const Alphabet& alphabet,
                       const FeatureKeyTable& keys) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child only writes, so it gives up its copy of the read end.
    close(fds[0]);
    for (const std::string& piece : pieces) {
      if (write(fds[1], piece.data(), piece.size()) < 0) _exit(1);
      // The 5 ms pause gives the parent time to take this piece before the next is written.
      // Without it one read could return two pieces joined, and the split under test would be
      // gone.
      usleep(5000);
    }
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the test
    // process by fork. It also closes the child's write end, which ends the input.
    _exit(0);
  }
  // Must come before reading: a pipe reports its end only when no write end is open, so the
  // parent's own copy would keep the reader waiting forever.
  close(fds[1]);
  CharReader in(fds[0]);
  SequenceSet set;
  if (format == FlatFormat::genbank) readGenbank(set, alphabet, &keys, in);
  else readEmbl(set, alphabet, &keys, in);
  close(fds[0]);
  // Reaps the child, so that no zombie process is left behind for each case.
  waitpid(pid, nullptr, 0);
  return set;
}

// Turns the codes back into letters through the record's own alphabet pointer, so that alphabet
// must still exist when this is called.
std::string spelled(const Sequence& record) {
  std::string text;
  for (std::uint8_t code : record.codes) text.push_back(record.alphabet->symbolOf(code));
  return text;
}

TEST(FlatFileReaders, LinesSplitBetweenReads) {
  // The alphabet and the key tables are declared out here because records and features keep
  // pointers to them, and the records are examined after the reader has returned.
  const Alphabet ascii = alphabetNamed("ascii");
  FeatureKeyTable genbankKeys;
  setUpFeatureKeys(genbankKeys, "gb");
  FeatureKeyTable emblKeys;
  setUpFeatureKeys(emblKeys, "embl");
  // In the GenBank row with "gt\r" and then "\n//\n", the carriage return ends the letters and the
  // newline left over reads as a line without letters, so the result is still acgt. In the
  // ACCESSION row the keyword must be recognised across two reads, or the record would be named L
  // instead of X1.
  const struct {
    const char* what;
    FlatFormat format;
    std::vector<std::string> pieces;
    std::vector<std::string> records;  // name=letters (features: +count)
  } cases[] = {
      {"EMBL: CR in one read, its newline in the next", FlatFormat::embl,
       {"ID   A;\nSQ   \n acgt\r", "\n ac\rgt\n//\n"}, {"A=acgtacgt+0"}},
      {"EMBL: a lone CR ends the letters, the rest of the line counts", FlatFormat::embl,
       {"ID   A;\nSQ   \n ac\r", "gt\n//\n"}, {"A=acgt+0"}},
      {"EMBL: \"//\" split", FlatFormat::embl, {"ID   A;\nSQ   \n ac\n/", "/\nID   B;\nSQ   \n gg\n//\n"},
       {"A=ac+0", "B=gg+0"}},
      {"EMBL: the next ID line split after the letters", FlatFormat::embl,
       {"ID   A;\nSQ   \n ac\nI", "D   B;\nSQ   \n gg\n//\n"}, {"A=ac+0", "B=gg+0"}},
      {"EMBL: an FT line code split", FlatFormat::embl,
       {"ID   A;\nF", "T   gene            1..2\nSQ   \n ac\n//\n"}, {"A=ac+1"}},
      {"GenBank: ACCESSION split", FlatFormat::genbank,
       {"LOCUS       L 2 bp\nACC", "ESSION   X1\nORIGIN\n        1 ac\n//\n"}, {"X1=ac+0"}},
      {"GenBank: an ORIGIN line split, CR before the next read's newline", FlatFormat::genbank,
       {"LOCUS       L 4 bp\nORIGIN\n        1 ac", "gt\r", "\n//\n"}, {"L=acgt+0"}},
      {"GenBank: \"//\" split", FlatFormat::genbank,
       {"LOCUS       A 2 bp\nORIGIN\n 1 ac\n/", "/\nLOCUS       B 2 bp\nORIGIN\n 1 gg\n//\n"}, {"A=ac+0", "B=gg+0"}},
      {"GenBank: the next LOCUS split where \"//\" is missing", FlatFormat::genbank,
       {"LOCUS       A\nORIGIN\n 1 ac\nLOC", "US       B\nORIGIN\n 1 gg\n//\n"}, {"A=ac+0", "B=gg+0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SequenceSet set =
        readPieces(c.format, c.pieces, ascii, c.format == FlatFormat::genbank ? genbankKeys : emblKeys);
    std::vector<std::string> records;
    for (const Sequence& record : set.sequences)
      records.push_back(record.name.value_or("?") + "=" + spelled(record) + "+" +
                        std::to_string(record.features ? record.features->items.size() : 0));
    // Comparing whole lists also checks the number and order of records: a "//" missed at a split
    // would merge two records or add one.
    EXPECT_EQ(records, c.records);
  }
}

}  // namespace
