#include "formats/alignment/phylip.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace {

constexpr std::size_t kNameColumns = 10;

// The name cut or padded to ten columns; blanks and line breaks become '_'.
void appendNameField(std::string& line, const Sequence& record) {
  std::size_t n = 0;
  if (record.name) {
    for (char c : *record.name) {
      if (n == kNameColumns) break;
      line.push_back(nameCharacter(c));
      ++n;
    }
  }
  line.append(kNameColumns - n, ' ');
}

}  // namespace

// An empty set gives the header line with both numbers 0. A width or block
// of 0 is taken as 1.
void writePhylip(const SequenceSet& set, CharWriter& out, BlockLayout layout, std::uint16_t width,
                 std::uint16_t block) {
  const unsigned w = std::max<unsigned>(width, 1);
  const unsigned b = std::max<unsigned>(block, 1);
  std::uint32_t longest = 0;
  for (const Sequence& record : set.sequences) longest = std::max(longest, record.length);

  out.number(set.sequences.size(), 4);
  out.put(' ');
  out.number(longest, 6);
  out.put('\n');

  std::string line;
  line.reserve(kNameColumns + w + w / b + 2);
  if (layout == BlockLayout::sequential) {
    for (const Sequence& record : set.sequences) {
      line.clear();
      appendNameField(line, record);
      for (std::uint64_t p = 0; p < record.length; ++p) {
        if (p != 0 && p % w == 0) {
          line.push_back('\n');
          out.write(line);
          line.assign(kNameColumns, ' ');
        }
        if (p % b == 0) line.push_back(' ');
        line.push_back(symbolOrDot(record, p));
      }
      line.push_back('\n');
      out.write(line);
    }
    return;
  }

  for (std::uint64_t s = 0; s < longest; s += w) {
    for (const Sequence& record : set.sequences) {
      line.clear();
      if (s == 0)
        appendNameField(line, record);
      else
        line.append(kNameColumns, ' ');
      for (unsigned k = 0; k < w && s + k < longest; ++k) {
        if (k % b == 0) line.push_back(' ');
        line.push_back(s + k < record.length ? symbolOrDot(record, s + k) : ' ');
      }
      line.push_back('\n');
      out.write(line);
    }
    out.put('\n');
  }
}
