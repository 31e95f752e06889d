#include "core/char_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

CharReader::CharReader(int fd) : fd_(fd), buf_(kChunk + 1, '\0') {}

CharReader CharReader::fromString(std::string_view text) {
  CharReader reader;
  reader.buf_.reserve(text.size() + 1);
  reader.buf_.push_back('\0');
  reader.buf_.append(text);
  reader.pos_ = 1;
  reader.end_ = reader.buf_.size();
  reader.fromMemory_ = true;
  return reader;
}

CharReader CharReader::overBuffer(std::string&& buffer) {
  CharReader reader;
  reader.buf_ = std::move(buffer);
  if (reader.buf_.empty()) reader.buf_.push_back('\0');
  reader.pos_ = 1;
  reader.end_ = reader.buf_.size();
  reader.fromMemory_ = true;
  return reader;
}

std::string CharReader::releaseBuffer() {
  std::string buffer = std::move(buf_);
  buf_.assign(1, '\0');
  pos_ = end_ = 1;
  eof_ = true;
  return buffer;
}

CharReader& CharReader::standardInput() {
  static CharReader in(0);
  return in;
}

bool CharReader::fill() {
  if (!fromMemory_ && fd_ >= 0 && error_ == 0) {
    for (;;) {
      if (left_ == 0) break;
      ssize_t n = ::read(fd_, buf_.data() + 1, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left_)));
      if (n > 0) {
        left_ -= static_cast<std::uint64_t>(n);
        taken_ += static_cast<std::uint64_t>(n);
        pos_ = 1;
        end_ = 1 + static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      break;
    }
    pos_ = end_ = 1;
  }
  eof_ = true;
  return false;
}

std::size_t CharReader::readInto(char* to, std::size_t n) {
  if (n == 0) return 0;
  if (pos_ < end_ || fromMemory_ || fd_ < 0) {
    const std::span<const char> w = window();
    const std::size_t k = std::min(n, w.size());
    if (k != 0) std::memcpy(to, w.data(), k);
    pos_ += k;
    return k;
  }
  while (error_ == 0 && left_ != 0) {
    const ssize_t got = ::read(fd_, to, static_cast<std::size_t>(std::min<std::uint64_t>(n, left_)));
    if (got > 0) {
      left_ -= static_cast<std::uint64_t>(got);
      taken_ += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    break;
  }
  eof_ = true;
  return 0;
}

std::string_view CharReader::lookahead(std::size_t n) {
  n = std::min(n, kChunk);
  while (end_ - pos_ < n && !fromMemory_ && fd_ >= 0 && error_ == 0 && left_ != 0) {
    // Unread bytes move to the front so the rest of the buffer can take more.
    std::memmove(buf_.data() + 1, buf_.data() + pos_, end_ - pos_);
    end_ -= pos_ - 1;
    pos_ = 1;
    // A byte range ends where it ends for looking ahead too: bytes past it
    // belong to the next range's reader.
    ssize_t got = ::read(fd_, buf_.data() + end_, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk + 1 - end_, left_)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) break;
    left_ -= static_cast<std::uint64_t>(got);
    taken_ += static_cast<std::uint64_t>(got);
    end_ += static_cast<std::size_t>(got);
  }
  return {buf_.data() + pos_, std::min(n, end_ - pos_)};
}

int CharReader::refill() {
  if (!fill()) return EOF;
  return static_cast<unsigned char>(buf_[pos_++]);
}
