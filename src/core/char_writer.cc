#include "core/char_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/compress_writer.h"

CharWriter::CharWriter(int fd) : fd_(fd), buf_(new char[kSize]) {}
CharWriter::CharWriter(CompressWriter& stage) : stage_(&stage), buf_(new char[kSize]) {}
CharWriter::CharWriter() : buf_(new char[kSize]) {}
CharWriter::~CharWriter() {
  flush();
  delete[] buf_;
}

void CharWriter::drain() {
  if (stage_ != nullptr) {
    if (error_ == 0) error_ = stage_->take({buf_, pos_});
  } else if (fd_ < 0) {
    collected_.append(buf_, pos_);
  } else {
    writeOut(buf_, pos_);
  }
  pos_ = 0;
}

void CharWriter::writeOut(const char* p, std::size_t left) {
  if (error_ != 0) return;
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void CharWriter::write(const char* data, std::size_t n) {
  if (n <= kSize - pos_) {
    std::memcpy(buf_ + pos_, data, n);
    pos_ += n;
    return;
  }
  if (fd_ >= 0 && stage_ == nullptr && n >= kSize) {
    // A large write (a batch of pieces made on another thread) goes to the
    // descriptor from where it is, after what is buffered, not through the
    // buffer: the same bytes in the same order, without copying them again.
    drain();
    writeOut(data, n);
    return;
  }
  while (n > 0) {
    if (pos_ == kSize) drain();
    std::size_t part = std::min(n, kSize - pos_);
    std::memcpy(buf_ + pos_, data, part);
    pos_ += part;
    data += part;
    n -= part;
  }
}

void CharWriter::number(std::uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) put(' ');
  while (n > 0) put(digits[--n]);
}

void CharWriter::spaces(std::size_t n) {
  while (n-- > 0) put(' ');
}

void CharWriter::printf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    write(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  write(big.data(), static_cast<std::size_t>(n));
}

bool CharWriter::flush() {
  if (pos_ > 0) drain();
  return error_ == 0;
}

const std::string& CharWriter::text() {
  flush();
  return collected_;
}

void CharWriter::takeText(std::string& into) {
  flush();
  into.swap(collected_);
  collected_.clear();
}
