// One input operand: opened and checked first, read later, with compressed
// files decoded on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/char_reader.h"

/// How many threads a BGZF operand started from now on is decoded on (see
/// decodeStream; 1, the start: the one decoding thread). Set once from
/// --threads before the operands are read.
void setDecodingThreads(std::uint32_t threads);

/// An operand between being opened and being read to its end. Movable.
class Source {
 public:
  /// Opens operand ("" or "-": standard input). An operand that cannot be
  /// opened for reading (missing, unreadable, a directory) ends the process
  /// with "Cannot open NAME: REASON" (the system's words: "No such file or
  /// directory", "Too many open files") and status 2. Nothing is read yet.
  explicit Source(const std::string& operand);
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;
  /// Finishes (see finish()) when that was not done; the answer is dropped.
  ~Source();

  /// The name for messages: the operand, "-" for standard input.
  const std::string& name() const;

  /// Starts reading and returns the plain bytes. Compression is recognised by
  /// the first bytes (gzip, bzip2, xz, zstd, also after a skippable frame,
  /// and compress) and else by the name's suffix (".gz", ".bz2", ".xz",
  /// ".zst", ".Z"); a compressed operand is decoded on a thread of its own
  /// (a BGZF one also on the threads setDecodingThreads gave). Call once.
  CharReader& start();

  /// True once start() found the operand compressed: its bytes are proven
  /// only when the stream ends soundly (the checks come at its end).
  bool decoded() const;

  /// Reads what was left unread, ends the decoding and closes the operand
  /// (standard input stays open). True when every byte was read and, for a
  /// compressed operand, the stream was complete and valid; false otherwise:
  /// the caller then reports "Cannot read NAME: " and failure(), status 2.
  bool finish();
  /// Why finish() said false: the read error ("Input/output error") or what
  /// is wrong with the compressed data ("the gzip data is cut short").
  const std::string& failure() const;

  /// The descriptor of an operand that is a plain file: a regular file
  /// compressed neither by its first bytes nor by its name's suffix. None
  /// for standard input, pipes and compressed files. Nothing is read.
  std::optional<int> plainFile() const;
  /// Starts reading bytes [begin, end) of a plain file as they are (one
  /// shard of it), instead of start(). Call once.
  CharReader& startRange(std::uint64_t begin, std::uint64_t end);

  /// True when the operand (standard input included) is the regular file
  /// that `file` describes (same device and inode).
  bool isFile(const struct stat& file) const;

  /// The operand's size in bytes when it is a regular file; none otherwise.
  std::optional<std::uint64_t> size() const;
  /// How many of the operand's own bytes (compressed ones for a compressed
  /// file) have been taken from it so far, pipes included; this runs a
  /// buffer ahead of the reader. None for a finished operand.
  std::optional<std::uint64_t> bytesRead() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
