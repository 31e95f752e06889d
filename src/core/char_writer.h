// The buffered output stream every writer takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CompressWriter;

class CharWriter {
 public:
  /// Writes to fd through a large buffer; the descriptor is not closed.
  explicit CharWriter(int fd);
  /// Hands each buffer's worth to the compressing stage instead (not owned;
  /// its owner finishes it after the last flush()).
  explicit CharWriter(CompressWriter& stage);
  /// Collects everything written in a string (tests).
  CharWriter();
  ~CharWriter();
  CharWriter(const CharWriter&) = delete;
  CharWriter& operator=(const CharWriter&) = delete;

  void put(char c) {
    if (pos_ == kSize) drain();
    buf_[pos_++] = c;
  }
  void write(const char* data, std::size_t n);
  void write(std::string_view text) { write(text.data(), text.size()); }
  /// Room for n bytes (at most kRoom) at the end of the buffer, for a caller
  /// that fills them in place; commit() then takes the ones filled.
  static constexpr std::size_t kRoom = 1 << 15;
  char* room(std::size_t n) {
    if (kSize - pos_ < n) drain();
    return buf_ + pos_;
  }
  void commit(std::size_t n) { pos_ += n; }
  /// Unsigned decimal, right-aligned in at least `width` columns (printf "%*lu").
  void number(std::uint64_t value, int width = 0);
  void spaces(std::size_t n);
  [[gnu::format(printf, 2, 3)]] void printf(const char* format, ...);

  /// Writes out what is buffered. Returns false once any write has failed.
  bool flush();
  /// errno of the first failed write, 0 when none failed.
  int error() const { return error_; }
  /// Everything written so far (string mode only).
  const std::string& text();
  /// How many bytes text() would hold now, without flushing (string mode only).
  std::size_t textSize() const { return collected_.size() + pos_; }
  /// Hands everything written so far to `into` (its old bytes dropped) and
  /// starts empty again, with the room `into` had (string mode only).
  void takeText(std::string& into);

 private:
  void drain();
  void writeOut(const char* p, std::size_t n);  // to fd_, unless a write failed before
  static constexpr std::size_t kSize = 1 << 16;
  int fd_ = -1;
  CompressWriter* stage_ = nullptr;
  char* buf_;
  std::size_t pos_ = 0;
  std::string collected_;
  int error_ = 0;
};
