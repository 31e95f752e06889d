// Telling binary data from text by the first bytes of an operand, before a
// reader of a text format takes it for records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

/// How many of an operand's first (decoded) bytes are looked at.
inline constexpr std::size_t kTextCheckBytes = 4096;

/// The byte that shows a block is not text, and its offset in the block.
struct NotText {
  unsigned char byte = 0;
  std::uint64_t offset = 0;
};

/// Whether the first bytes of an operand (at most kTextCheckBytes are looked
/// at) are not text: they hold a NUL byte (the first one is named), or more
/// than one byte in ten, and at least 8, are binary (the first of them is
/// named). Binary bytes are the control bytes other than TAB, LF, VT, FF and
/// CR (so ESC and DEL are binary), and bytes from 0x80 up that are not part
/// of a well-formed UTF-8 character; a character cut off by the end of the
/// block counts as well-formed. So UTF-8 comments, CR LF line ends, form
/// feeds and a few Latin-1 letters pass; random bytes and executables do not.
std::optional<NotText> notText(std::string_view block);
