// Building and reading records in unit tests, and compressed input for them
// (included by _test.cc files only).
#pragma once

#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/alphabet.h"
#include "core/char_reader.h"
#include "core/compress_writer.h"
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

/// What a reader test expects of one record: its name, the symbols its codes
/// spell, and its assignment line and comment (none where not given).
struct ExpectedRecord {
  std::string name;
  std::string symbols;
  std::optional<std::string> assignment;
  std::optional<std::string> comment;
};

/// Checks that `set` holds exactly `records`, in order, each of `alphabet`,
/// with as many codes as its length and no feature list.
inline void expectRecords(const SequenceSet& set, const std::vector<ExpectedRecord>& records,
                          const Alphabet& alphabet) {
  ASSERT_EQ(set.sequences.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const Sequence& s = set.sequences[i];
    EXPECT_EQ(s.name, records[i].name);
    EXPECT_EQ(symbolsOf(s), records[i].symbols);
    EXPECT_EQ(s.length, records[i].symbols.size());
    EXPECT_EQ(s.codes.size(), s.length);
    EXPECT_EQ(s.assignment, records[i].assignment);
    EXPECT_EQ(s.comment, records[i].comment);
    EXPECT_EQ(s.alphabet, &alphabet);
    EXPECT_FALSE(s.features);
  }
}

/// Each record of `set` as name=symbols ("<none>" for no name), then
/// "/assignment" where it has one: the pieces an extraction made, one line each.
inline std::vector<std::string> pieces(const SequenceSet& set) {
  std::vector<std::string> out;
  for (const Sequence& s : set.sequences)
    out.push_back(s.name.value_or("<none>") + "=" + symbolsOf(s) + (s.assignment ? "/" + *s.assignment : ""));
  return out;
}

/// Calls read(CharReader&) with a reader of `text` from a temporary file, which
/// is read 128 KiB at a time: the buffer seams a string read whole never has.
/// False when no temporary file could be made or written.
template <class Read>
bool readThroughFile(std::string_view text, Read&& read) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return false;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    std::fclose(file);
    return false;
  }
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

/// `text` as one gzip member, made by the library the reader decodes with;
/// empty when it could not be compressed.
inline std::string gzipped(const std::string& text) {
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  isal_zstream s;
  isal_deflate_init(&s);
  s.gzip_flag = IGZIP_GZIP;
  s.end_of_stream = 1;
  s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<std::uint32_t>(text.size());
  s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  s.avail_out = static_cast<std::uint32_t>(out.size());
  while (s.internal_state.state != ZSTATE_END)
    if (isal_deflate(&s) != COMP_OK) return {};
  out.resize(s.total_out);
  return out;
}

/// `text` as BGZF, as bgzip writes it at its default level but in blocks of
/// at most blockBytes (small blocks put block borders where a test wants
/// them), with the empty block that ends the file.
inline std::string bgzipped(std::string_view text, std::size_t blockBytes = 65280) {
  BlockCompressor compressor(OutputCompression::bgzf, levelRange(OutputCompression::bgzf).fallback);
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += blockBytes)
    compressor.compress(std::span<const char>(text.data() + at, std::min(blockBytes, text.size() - at)), out);
  compressor.finish(out);
  return out;
}
