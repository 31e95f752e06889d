// The .gzi index of a BGZF file, as bgzip -r and samtools faidx write it:
// the count of entries, then for every block that holds data but the first
// its compressed and uncompressed start offset, each a little-endian 64-bit
// number; and the reading of a BGZF file through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Walks the block headers of the BGZF file open on fd (from its start,
/// without inflating anything: each block's size is in its header, its
/// uncompressed size in its last four bytes) and returns the .gzi bytes, or
/// none with *error set when a block is not a BGZF block or is cut short.
std::optional<std::string> buildGzi(int fd, std::string* error);

/// True when the file open on fd starts with a BGZF block header (a gzip
/// member whose extra field gives its block size).
bool startsAsBgzf(int fd);

/// The uncompressed size of the BGZF file open on fd, from its .gzi bytes:
/// the last block start the index names and the blocks from there to the
/// file's end. None when the index cannot be read or does not fit the file.
std::optional<std::uint64_t> plainSizeOf(int fd, std::string_view gzi);

/// Reads a BGZF file by uncompressed offset through the block starts of its
/// .gzi: a read pulls in and inflates (CRC checked) only the blocks it
/// touches, and keeps the last one, so that reads in file order inflate each
/// block once. The file descriptor stays the caller's.
class BgzfReader {
 public:
  /// The reader of the BGZF file open on fd with these .gzi bytes; none
  /// when they cannot be read as an index or do not fit the file (see
  /// plainSizeOf).
  static std::optional<BgzfReader> open(int fd, std::string_view gzi);
  BgzfReader(BgzfReader&&) noexcept;
  BgzfReader& operator=(BgzfReader&&) noexcept;
  /// Stops and waits for the threads of readAhead().
  ~BgzfReader();

  /// The file's size in uncompressed bytes.
  std::uint64_t size() const;
  /// Blocks that hold data: one more than the .gzi lists.
  std::size_t blocks() const;
  /// The block that holds uncompressed byte offset (offset < size()).
  std::size_t blockOf(std::uint64_t offset) const;

  /// Puts the n uncompressed bytes at offset into out. False when they run
  /// past the file's end, on a read error, or when a block is not BGZF, does
  /// not inflate, fails its CRC, or holds other than the bytes the index
  /// gives it.
  bool read(std::uint64_t offset, std::size_t n, std::string& out);

  /// The blocks later reads will ask for, in that order: they are inflated
  /// ahead of the reads on up to three threads of their own (one fewer than
  /// the cores), at most 32 held. A read that asks for another block
  /// inflates it itself; the bytes read are the same either way. A later
  /// call replaces the list.
  void readAhead(std::vector<std::size_t> blocks);

  struct Layout;
  struct Inflater;
  struct Ahead;

 private:
  BgzfReader();
  bool load(std::size_t block);

  std::shared_ptr<const Layout> layout_;
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<Ahead> ahead_;
  std::size_t loaded_ = SIZE_MAX;  // the block in plain_, if any
  std::string plain_;
};
