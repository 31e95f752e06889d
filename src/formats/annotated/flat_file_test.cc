#include "formats/annotated/flat_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes a reader has left unread.
std::string rest(CharReader& in) {
  std::string text;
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
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(rest(in), c.left);
  }
}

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

}  // namespace
