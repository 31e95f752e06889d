// -o FILE: the pieces written under a temporary name in FILE's own folder,
// compressed as FILE's suffix asks, and given FILE's name only when the run
// succeeds, so a failed run leaves no file that looks complete. A FILE that
// is there and is not a regular file (a device, a FIFO, a symbolic link) is
// written straight through instead, and keeps what it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/char_writer.h"

class OutputFile {
 public:
  /// Creates the temporary file (".NAME.XXXXXX" beside NAME, with the
  /// permissions a new file gets) and the compressing stage the suffix asks
  /// for (see compressionForName), at `level` or the compression's default.
  /// A file that cannot be created ends the run with "Cannot write NAME:
  /// REASON", status 2, before anything is read. threads: how many threads
  /// compress it (see CompressWriter); the file's bytes are the same for
  /// any count.
  OutputFile(const std::string& name, std::optional<std::uint32_t> level, std::uint32_t threads = 1);
  /// Discards the file when commit() was not called.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// The writer the pieces go to.
  CharWriter& writer();
  /// Flushes the writer, ends the compressed stream, closes the file and
  /// gives it its name (replacing a file of that name). True when all of
  /// that worked; otherwise the temporary file is removed, "Cannot write
  /// NAME: REASON" reported, and false returned (status 2).
  bool commit();
  /// Removes the temporary file; nothing is left of the run. Safe to call
  /// more than once.
  void discard();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

/// Discards the output file being made or written, if any (see
/// OutputFile::discard): for the failure hook, which may run on any thread
/// and before the OutputFile is complete (its compressor failing to start).
void discardOutputFile();
