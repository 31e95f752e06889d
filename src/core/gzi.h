// The .gzi index of a BGZF file, as bgzip -r and samtools faidx write it:
// the count of entries, then for every block that holds data but the first
// its compressed and uncompressed start offset, each a little-endian 64-bit
// number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Walks the block headers of the BGZF file open on fd (from its start,
/// without inflating anything: each block's size is in its header, its
/// uncompressed size in its last four bytes) and returns the .gzi bytes, or
/// none with *error set when a block is not a BGZF block or is cut short.
std::optional<std::string> buildGzi(int fd, std::string* error);

/// The uncompressed size of the BGZF file open on fd, from its .gzi bytes:
/// the last block start the index names and the blocks from there to the
/// file's end. None when the index cannot be read or does not fit the file.
std::optional<std::uint64_t> plainSizeOf(int fd, std::string_view gzi);
