// Compressed input: recognising gzip, bzip2, xz and zstd streams, and decoding
// them on a thread of their own so decoding overlaps the parsing of the bytes
// (BGZF on several).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/char_reader.h"

enum class Compression { none, gzip, bzip2, xz, zstd, compress };

/// How many leading bytes compressionByMagic() looks at at most.
inline constexpr std::size_t kMagicBytes = 10;

/// The compression whose magic number starts head (the first bytes of a
/// stream, kMagicBytes suffice; fewer when the stream is shorter), or none.
/// bzip2's magic "BZh" is plain text, so it also needs the digit of the block
/// size and the magic of the first block (or of the end of an empty stream).
/// A zstd stream may begin with a skippable frame (pzstd writes one).
Compression compressionByMagic(std::string_view head);

/// The compression the first bytes of the file open on fd show (read with
/// pread: the file's offset is left as it was); none when they cannot be read.
Compression compressionAtStart(int fd);

/// True when head, shorter than kMagicBytes, is the start of a magic number
/// compressionByMagic() knows: only then is it worth waiting for more bytes
/// (a terminal or a slow pipe need not fill kMagicBytes before plain text
/// is read).
bool mayGrowIntoMagic(std::string_view head);

/// The compression a file name's suffix names (".gz", ".bz2", ".xz", ".zst",
/// ".Z"; case matters), or none.
Compression compressionByName(std::string_view name);

/// Decodes the whole of in (gzip, bzip2, xz, zstd or compress; several
/// members, streams or frames one after another form one stream, except for
/// compress) and hands the plain bytes to out chunk by chunk. Returns true
/// when the input was complete and valid; false on a corrupt or truncated
/// stream, on input that is not of that kind (an empty input included), on a
/// read error, or when out returns false (decoding stops at once). gzip may
/// be followed by zero bytes only. On false, *why (when given) says what was
/// wrong, in words for a message ("the gzip data is cut short").
///
/// threads above 1: a gzip stream that is BGZF has its members decoded on
/// that many threads of their own (the calling thread cuts them apart and
/// hands the plain bytes on in order). From the first member that is not
/// sound BGZF on (any other gzip member too), the one-thread decoder takes
/// over, so the bytes handed on, the answer and *why are those of threads 1.
bool decodeStream(Compression kind, CharReader& in,
                  const std::function<bool(std::span<const char>)>& out, std::string* why = nullptr,
                  std::uint32_t threads = 1);

/// Runs decodeStream() on a thread of its own, writing into a pipe whose read
/// end reader() reads. in is read by that thread until finish(): the caller
/// must neither touch it nor let it die before then.
class DecodingPipe {
 public:
  /// Starts the thread. kind is gzip, bzip2, xz, zstd or compress. threads:
  /// see decodeStream() (BGZF is decoded on that many more threads).
  DecodingPipe(Compression kind, CharReader& in, std::uint32_t threads = 1);
  /// Finishes (see finish()) when that was not done.
  ~DecodingPipe();
  DecodingPipe(const DecodingPipe&) = delete;
  DecodingPipe& operator=(const DecodingPipe&) = delete;

  /// The plain bytes.
  CharReader& reader();
  /// Reads and drops what the caller left unread and waits for the thread.
  /// True when the stream was complete and valid and every plain byte
  /// reached the pipe. Later calls return the same answer; reader() then
  /// stays at its end (the pipe is closed with the object). A read error on
  /// the pipe ends the draining: the pipe is closed at once, so the thread
  /// is stopped (its writes fail), never waited for on a full pipe.
  bool finish();
  /// Why finish() said false ("Input/output error", "the zstd data is cut
  /// short", "cannot start a decoding thread: ..."); empty before finish()
  /// and after a true one.
  const std::string& failure() const;
  /// How many compressed bytes the thread has read from in so far (safe to
  /// ask while it runs).
  std::uint64_t bytesTaken() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
