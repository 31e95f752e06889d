// Compressed output: the stage behind a CharWriter that cuts its bytes into
// whole blocks, compresses them on threads of its own and writes them out in
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class OutputCompression { none, bgzf, bzip2, xz, zstd };

/// The compression an output file's name asks for by its suffix (case
/// matters, as for input): ".gz" and ".bgz" BGZF, ".bz2" bzip2, ".xz" xz,
/// ".zst" zstd; none for any other name.
OutputCompression compressionForName(std::string_view name);

/// The levels a compression takes, and the one used when none is given (the
/// default of bgzip, bzip2, xz and zstd).
struct LevelRange {
  int lowest;
  int highest;
  int fallback;
};
LevelRange levelRange(OutputCompression kind);

/// Compresses whole blocks into one stream. BGZF blocks stand alone (each
/// is one gzip member of at most 64 KiB, so samtools faidx can index the
/// file), so blocks may be compressed apart, on several threads, and
/// written in order; bzip2, xz and zstd carry one stream on from block to
/// block.
class BlockCompressor {
 public:
  /// kind is not none; level lies in levelRange(kind). BGZF levels are
  /// bgzip's (-l), and give the bytes bgzip writes at that level. threads
  /// (at least 1) is how many threads the library compresses a zstd or xz
  /// stream on (its own threads, more than 1 only); above 1 the stream is
  /// cut into the library's parallel jobs, so its bytes differ from those of
  /// one thread (they decode to the same text). BGZF and bzip2 compress on
  /// the calling thread whatever it says. Fails the run with status 2 when
  /// the library cannot set up the compressor.
  BlockCompressor(OutputCompression kind, int level, std::uint32_t threads = 1);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  /// The largest block compress() takes: 65280 bytes for BGZF (the block
  /// size bgzip uses), 256 KiB for the others.
  std::size_t blockSize() const;
  /// Appends the compressed form of one block of at most blockSize() bytes
  /// to out. An empty block adds nothing.
  void compress(std::span<const char> block, std::string& out);
  /// Appends what ends the stream (for BGZF the empty block that marks a
  /// complete file). Call once, after the last block.
  void finish(std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Takes the bytes a CharWriter drains, fills blocks of the compressor's
/// size, and compresses and writes each full block on threads of its own,
/// so compression overlaps the cutting and writing of the pieces. The
/// blocks are written in the order they were taken; at most a few blocks
/// per thread are held at once.
class CompressWriter {
 public:
  /// Writes the compressed stream to fd (not closed). threads (at least 1):
  /// BGZF blocks are compressed on that many threads, each of whom writes
  /// the blocks that are next in order once its own is done, so the file
  /// holds the same bytes whatever the count; zstd and xz are compressed on
  /// one thread that hands the work to the library's threads (see
  /// BlockCompressor); bzip2 on one thread.
  CompressWriter(OutputCompression kind, int level, int fd, std::uint32_t threads = 1);
  /// Finishes (see finish()) when that was not done.
  ~CompressWriter();
  CompressWriter(const CompressWriter&) = delete;
  CompressWriter& operator=(const CompressWriter&) = delete;

  /// Takes bytes (copied). Returns 0, or the errno of the first write that
  /// failed so far (later bytes are then dropped).
  int take(std::span<const char> bytes);
  /// Compresses and writes what is left and the end of the stream, and waits
  /// for the thread. Returns 0 or the errno of the first failed write. Later
  /// calls return the same answer.
  int finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
