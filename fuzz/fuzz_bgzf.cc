// libFuzzer target for BGZF decoded on several threads: the bytes after the
// first three are cut into BGZF members of a size the second byte picks
// (small, so a short input makes many members and several jobs), or taken as
// they are when they begin like gzip; the third byte picks one byte to spoil
// and how. The stream is decoded on one thread and on the count of threads
// the first byte picks: the plain bytes, the answer and the reason must be
// the same, or the target aborts.
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/char_reader.h"
#include "core/decompress.h"

namespace {

void putLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string bgzfOf(const std::uint8_t* text, std::size_t size, std::size_t block) {
  libdeflate_compressor* deflate = libdeflate_alloc_compressor(6);
  std::string out;
  std::string data(libdeflate_deflate_compress_bound(deflate, block), '\0');
  for (std::size_t at = 0; at < size; at += block) {
    const std::size_t n = std::min(block, size - at);
    std::size_t packed = libdeflate_deflate_compress(deflate, text + at, n, data.data(), data.size());
    out.append("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
    putLittle(out, static_cast<std::uint32_t>(18 + packed + 8 - 1), 2);
    out.append(data, 0, packed);
    putLittle(out, libdeflate_crc32(0, text + at, n), 4);
    putLittle(out, static_cast<std::uint32_t>(n), 4);
  }
  out.append("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28);
  libdeflate_free_compressor(deflate);
  return out;
}

struct Outcome {
  bool ok = false;
  std::string text;
  std::string why;
};

Outcome decode(const std::string& bytes, std::uint32_t threads) {
  CharReader in = CharReader::fromString(bytes);
  Outcome got;
  got.ok = decodeStream(Compression::gzip, in, [&got](std::span<const char> piece) {
    got.text.append(piece.data(), piece.size());
    return true;
  }, &got.why, threads);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t threads = 2 + data[0] % 8;
  const std::size_t block = 1 + data[1] * 4;
  const std::uint8_t spoil = data[2];
  data += 3;
  size -= 3;
  std::string bytes = size >= 2 && data[0] == 0x1f && data[1] == 0x8b
                          ? std::string(reinterpret_cast<const char*>(data), size)
                          : bgzfOf(data, size, block);
  if (spoil != 0 && !bytes.empty()) {
    // A byte spoiled at a place the input's own bytes pick, or the stream cut there.
    std::size_t at = (static_cast<std::size_t>(spoil) * 2654435761u + size) % bytes.size();
    if (spoil & 1) {
      bytes[at] = static_cast<char>(bytes[at] ^ (spoil | 1));
    } else {
      bytes.resize(at);
    }
  }
  const Outcome one = decode(bytes, 1);
  const Outcome many = decode(bytes, threads);
  if (one.ok != many.ok || one.text != many.text || one.why != many.why) {
    std::fprintf(stderr, "on %u threads: %d '%s' (%zu bytes); on one: %d '%s' (%zu bytes)\n", threads, many.ok,
                 many.why.c_str(), many.text.size(), one.ok, one.why.c_str(), one.text.size());
    std::abort();
  }
  return 0;
}
