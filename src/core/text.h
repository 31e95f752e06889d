// Byte classes and ASCII case for reading and writing text formats. They take
// int so a byte from CharReader::get() (0..255, or EOF) can be asked directly;
// they never look at the locale.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/char_reader.h"

/// A blank within a line: space or TAB.
constexpr bool isBlank(int c) { return c == ' ' || c == '\t'; }
/// Any layout byte: space, TAB, CR or LF.
constexpr bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
/// Letters, digits and '_'.
constexpr bool isWordCharacter(int c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; }

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Appends `text` to `to` without its CRs (lines of files written on Windows).
inline void appendWithoutCr(std::string& to, std::string_view text) {
  for (const char* p = text.data(), *end = p + text.size(); p < end;) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    const char* stop = cr != nullptr ? cr : end;
    to.append(p, stop);
    p = cr != nullptr ? cr + 1 : end;
  }
}

// Names and blanks for the writers.

/// A blank, TAB or CR: what a line that looks empty may hold (a CR of a
/// Windows line end included).
constexpr bool isBlankOrCr(int c) { return c == ' ' || c == '\t' || c == '\r'; }
/// The character a name shows where it must stay one word: blanks, TABs, CRs
/// and LFs become '_'.
constexpr char nameCharacter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' ? '_' : c; }

// Passing over layout in a reader: the first other byte is left unread.

/// Skips spaces and TABs.
inline void skipBlanks(CharReader& in) {
  int c;
  do c = in.get();
  while (isBlank(c));
  in.unget(c);
}
/// Skips spaces, TABs, CRs and LFs.
inline void skipWhite(CharReader& in) {
  int c;
  do c = in.get();
  while (isWhite(c));
  in.unget(c);
}
