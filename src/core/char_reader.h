// The buffered input stream every reader takes: large reads from a file
// descriptor, an inline get() and one character of push-back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The bytes a scan stops at.
class ByteSet {
 public:
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (!has_[b] && count_ < few_.size()) few_[count_] = b;
      if (!has_[b]) ++count_;
      has_[b] = true;
    }
    // Unused slots repeat the first byte, so a search compares all four.
    for (std::size_t i = count_; i < few_.size(); ++i) few_[i] = few_[0];
  }
  constexpr bool contains(unsigned char c) const { return has_[c]; }
  /// Index of the first byte of the set in p[0, n), or n when there is none.
  /// One byte is found with memchr; two to four through a table for the
  /// first 16 bytes (most scans for them, a name or a field, end there), then
  /// 16 bytes at a time; more through a table.
  std::size_t find(const char* p, std::size_t n) const {
    if (count_ == 1) {
      // A scan often stops at once (the '>' that ends one record's text
      // starts the next): no library call for that.
      if (n != 0 && static_cast<unsigned char>(p[0]) == few_[0]) return 0;
      const void* hit = std::memchr(p, few_[0], n);
      return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    if (count_ >= 2 && count_ <= few_.size()) {
      const std::size_t head = n < 16 ? n : 16;
      for (; i < head; ++i)
        if (has_[static_cast<unsigned char>(p[i])]) return i;
      const __m128i a = _mm_set1_epi8(static_cast<char>(few_[0]));
      const __m128i b = _mm_set1_epi8(static_cast<char>(few_[1]));
      const __m128i c = _mm_set1_epi8(static_cast<char>(few_[2]));
      const __m128i d = _mm_set1_epi8(static_cast<char>(few_[3]));
      for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      }
    }
#endif
    while (i < n && !has_[static_cast<unsigned char>(p[i])]) ++i;
    return i;
  }

 private:
  std::array<bool, 256> has_{};
  std::array<unsigned char, 4> few_{};  // the first bytes of the set, for the vector search
  std::size_t count_ = 0;               // how many bytes the set holds
};

/// What a scan does with the byte it stopped at.
enum class Stop : bool { leave, consume };

class CharReader {
 public:
  /// Reads from fd; the descriptor is neither owned nor closed.
  explicit CharReader(int fd);
  /// Reads the bytes of a string (tests, and readers of in-memory text).
  static CharReader fromString(std::string_view text);
  /// Reads the bytes of `buffer` after its first, which is left free for a
  /// push-back, taking the string over instead of copying it (a block of
  /// records read on another thread); releaseBuffer() gives it back.
  static CharReader overBuffer(std::string&& buffer);
  /// The string overBuffer took (its room, for the next block); the reader
  /// is at its end after.
  std::string releaseBuffer();
  /// The one reader of standard input: a second "-" operand finds it at its end.
  static CharReader& standardInput();

  CharReader(CharReader&&) = default;
  CharReader(const CharReader&) = delete;
  CharReader& operator=(const CharReader&) = delete;

  /// Next byte (0..255), or EOF at the end of the input.
  int get() { return pos_ < end_ ? static_cast<unsigned char>(buf_[pos_++]) : refill(); }
  /// Pushes one character back (at most one between two gets); EOF is ignored.
  void unget(int c) {
    if (c == EOF) return;
    buf_[--pos_] = static_cast<char>(c);
    eof_ = false;
  }
  /// True once a get() has found no byte, as feof() on a stdio stream.
  bool eof() const { return eof_; }
  /// Next byte without consuming it, or EOF.
  int peek() {
    int c = get();
    unget(c);
    return c;
  }

  /// The scanning loop of every reader. Hands the bytes before the next byte
  /// of `stops` to take(std::span<const char>) as spans of the buffer (one per
  /// buffer's worth, never an empty one), consumes them, and returns the byte
  /// it stopped at, consumed or left unread as `stop` says; EOF when the input
  /// ends first. The spans are valid only during the call of take.
  template <class Take>
  int scanUntil(const ByteSet& stops, Stop stop, Take&& take) {
    for (;;) {
      if (pos_ >= end_ && !fill()) return EOF;
      const char* begin = buf_.data() + pos_;
      const std::size_t size = end_ - pos_;
      const std::size_t n = stops.find(begin, size);
      if (n != 0) take(std::span<const char>(begin, n));
      if (n < size) {
        pos_ += n + (stop == Stop::consume ? 1 : 0);
        return static_cast<unsigned char>(begin[n]);
      }
      pos_ += n;
    }
  }
  /// scanUntil that only consumes.
  int skipUntil(const ByteSet& stops, Stop stop) {
    return scanUntil(stops, stop, [](std::span<const char>) {});
  }

  /// The unread bytes in the buffer, refilled when empty; an empty span means
  /// the end of the input (and eof() is then set). For consumers of raw bytes
  /// (decoders, format sniffing); readers scan with scanUntil.
  std::span<const char> window() {
    if (pos_ >= end_ && !fill()) return {};
    return {buf_.data() + pos_, end_ - pos_};
  }
  void advance(std::size_t n) { pos_ += n; }
  /// Moves up to n of the next bytes to `to` and returns how many: bytes the
  /// buffer holds first; once it is empty, a read from the descriptor goes
  /// straight into `to`, not through the buffer. 0 means the end of the
  /// input (and eof() is then set), as an empty window() does.
  std::size_t readInto(char* to, std::size_t n);

  /// The next bytes, n of them (fewer only where the input ends or a read
  /// fails first; n is capped at the buffer size), left unread: the bytes a
  /// caller looks at to tell what kind of input this is stay in the stream.
  std::string_view lookahead(std::size_t n);

  /// Set when reading the descriptor failed with an error other than EINTR;
  /// the input then counts as ended.
  int error() const { return error_; }

  /// Reads at most `bytes` more from the descriptor, then counts as ended
  /// (one byte range of a file). Call before the first read.
  void limitTo(std::uint64_t bytes) { left_ = bytes; }

  /// How many bytes have been read from the descriptor so far (a buffer
  /// ahead of what the caller took); pipes are counted too.
  std::uint64_t bytesTaken() const { return taken_; }

 private:
  CharReader() = default;
  int refill();
  bool fill();  // reads more bytes; false at the end of the input

  static constexpr std::size_t kChunk = 1 << 17;
  int fd_ = -1;
  std::string buf_;        // slot 0 stays free for a push-back before the first byte
  std::size_t pos_ = 1;
  std::size_t end_ = 1;
  bool eof_ = false;
  bool fromMemory_ = false;
  int error_ = 0;
  std::uint64_t left_ = UINT64_MAX;  // bytes the descriptor may still give
  std::uint64_t taken_ = 0;          // bytes read from the descriptor
};
