// Building and reading records in unit tests (included by _test.cc files only).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/sequence.h"

/// A record of `alphabet` whose codes spell `symbols` (each byte through the
/// alphabet's lookup), with the given name, assignment line and comment.
inline Sequence makeRecord(const Alphabet& alphabet, std::optional<std::string> name, std::string_view symbols,
                           std::optional<std::string> assignment = std::nullopt,
                           std::optional<std::string> comment = std::nullopt) {
  Sequence s;
  s.alphabet = &alphabet;
  s.name = std::move(name);
  for (unsigned char c : symbols) s.codes.push_back(alphabet.lookup[c]);
  s.length = static_cast<std::uint32_t>(symbols.size());
  s.assignment = std::move(assignment);
  s.comment = std::move(comment);
  return s;
}

/// Calls read(CharReader&) with a reader of `text` from a temporary file, which
/// is read 128 KiB at a time: the buffer seams a string read whole never has.
/// False when no temporary file could be made.
template <class Read>
bool readThroughFile(std::string_view text, Read&& read) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  CharReader in(fileno(file));
  read(in);
  std::fclose(file);
  return true;
}

/// Every record that a reader of the form reader(SequenceSet&, const
/// Alphabet&, CharReader&, extra...) finds in `text`.
template <class... Extra>
SequenceSet readText(void (*reader)(SequenceSet&, const Alphabet&, CharReader&, Extra...), const Alphabet& alphabet,
                     std::string_view text, Extra... extra) {
  SequenceSet set;
  CharReader in = CharReader::fromString(text);
  reader(set, alphabet, in, extra...);
  return set;
}
