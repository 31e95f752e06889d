#include "formats/plain/fai.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <cstring>
#include <thread>

#include <string.h>  // memrchr

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes samtools counts as letters: the printable ones but the blank.
std::uint64_t printableCount(const char* p, std::size_t n) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < n; ++i)
    count += static_cast<unsigned char>(static_cast<unsigned char>(p[i]) - 0x21u) < 0x5eu;
  return count;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

void FaiBuilder::failAt(std::string message) {
  if (!error_) error_ = FaiError{lineNumber_, std::move(message)};
}

void FaiBuilder::insert() {
  if (!names_.insert(name_).second) {
    if (!error_)
      error_ = FaiError{headerLine_, "record name " + quoted(name_) + " repeats: an index could not tell the records apart"};
    return;
  }
  FaiEntry entry;
  entry.name = name_;
  entry.length = sequenceLength_;
  entry.offset = sequenceOffset_;
  entry.lineBases = static_cast<std::uint32_t>(lineBases_);
  entry.lineWidth = static_cast<std::uint32_t>(lineWidth_);
  entry.qualOffset = index_.kind == FaiKind::fastq ? qualOffset_ : 0;
  index_.entries.push_back(std::move(entry));
}

// A line split between pieces keeps its text only when it is a header line
// (the name is read from it); of any other line its length, its letters
// and its first byte suffice, so a chromosome on one line is not held.
void FaiBuilder::carry(const char* p, std::size_t n) {
  if (carryLength_ == 0) carryText_ = n > 0 && (p[0] == '>' || p[0] == '@');
  if (carryText_ || carryLength_ == 0) carry_.append(p, carryText_ ? n : 1);
  carryLength_ += n;
  carryPrintable_ += printableCount(p, n);
}

bool FaiBuilder::feed(std::span<const char> bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end && !error_) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (newline == nullptr) {
      carry(p, static_cast<std::size_t>(end - p));
      break;
    }
    const std::size_t n = static_cast<std::size_t>(newline - p);
    if (carryLength_ == 0) {
      line(p, n, printableCount(p, n), false);
    } else {
      carry(p, n);
      line(carry_.data(), carryLength_, carryPrintable_, false);
      carry_.clear();
      carryLength_ = carryPrintable_ = 0;
    }
    p = newline + 1;
  }
  return !error_;
}

std::optional<FaiIndex> FaiBuilder::finish() {
  if (!error_ && carryLength_ > 0) {
    line(carry_.data(), carryLength_, carryPrintable_, true);
    carry_.clear();
    carryLength_ = carryPrintable_ = 0;
  }
  if (error_) return std::nullopt;
  if (!done_) {
    failAt(index_.kind == FaiKind::unknown ? "no record to index"
                                           : "the last record " + quoted(name_) + " has no sequence");
    return std::nullopt;
  }
  insert();
  if (error_) return std::nullopt;
  return std::move(index_);
}

// One line without its line end: n bytes, printable of them letters; p holds
// its first byte, and all n when it starts with '>' or '@'. endsFile: the
// file ends without a line end after it.
void FaiBuilder::line(const char* p, std::size_t n, std::uint64_t printable, bool endsFile) {
  ++lineNumber_;
  switch (state_) {
    case State::outside:
      if (n == 0) break;
      if (p[0] == '>' || p[0] == '@') {
        const FaiKind kind = p[0] == '>' ? FaiKind::fasta : FaiKind::fastq;
        if (index_.kind != FaiKind::unknown && index_.kind != kind) {
          failAt(kind == FaiKind::fasta ? "a '>' header in a FASTQ file" : "a '@' header in a FASTA file");
          break;
        }
        index_.kind = kind;
        nameLine(p, n, endsFile);
      } else if (p[0] == '\r') {
        if (n != 1 || endsFile) failAt("a carriage return not followed by a line end");
      } else if (index_.kind == FaiKind::fasta && done_) {
        failAt("a sequence line after a shorter or blank one in record " + quoted(name_) +
               ": the lines of a record must be of equal length, without blank lines between");
      } else {
        char what[48];
        const unsigned char c = static_cast<unsigned char>(p[0]);
        if (c > 0x20 && c < 0x7f) {
          std::snprintf(what, sizeof what, "'%c'", c);
        } else {
          std::snprintf(what, sizeof what, "byte 0x%02X", c);
        }
        failAt(std::string("unexpected ") + what + " where a header line should start");
      }
      break;
    case State::sequence:
      if (index_.kind == FaiKind::fasta) {
        if (n == 0) {
          state_ = State::outside;
        } else if (p[0] == '>') {
          nameLine(p, n, endsFile);
        } else {
          sequenceLine(n, printable);
        }
      } else if (n > 0 && p[0] == '+') {
        state_ = State::quality;
        qualOffset_ = lineStart_ + n + (endsFile ? 0 : 1);
      } else if (n == 0) {
        failAt("an empty line in the sequence of record " + quoted(name_));
      } else {
        sequenceLine(n, printable);
      }
      break;
    case State::sequenceEnd:
      if (n > 0 && p[0] == '+') {
        state_ = State::quality;
        qualOffset_ = lineStart_ + n + (endsFile ? 0 : 1);
      } else {
        failAt("a line after a shorter one in record " + quoted(name_) +
               ": expected the '+' line (the sequence lines of a record must be of equal length)");
      }
      break;
    case State::quality:
      if (n == 0) {
        if (!done_) failAt("an empty line in the qualities of record " + quoted(name_));
        state_ = State::outside;
      } else if (p[0] == '@' && done_) {
        nameLine(p, n, endsFile);
      } else {
        qualityLine(n, printable);
      }
      break;
  }
  lineStart_ += n + 1;
}

void FaiBuilder::nameLine(const char* p, std::size_t n, bool endsFile) {
  if (done_) {
    insert();
    done_ = false;
    if (error_) return;
  }
  // The name: the first run of bytes that are not blank after the marker.
  std::size_t i = 1;
  while (i < n && isSpace(p[i])) ++i;
  std::size_t start = i;
  while (i < n && !isSpace(p[i])) ++i;
  name_.assign(p + start, i - start);
  headerLine_ = lineNumber_;
  if (endsFile) {
    failAt("the last record " + quoted(name_) + " has no sequence");
    return;
  }
  state_ = State::sequence;
  sequenceLength_ = qualLength_ = lineBases_ = lineWidth_ = 0;
  sequenceOffset_ = lineStart_ + n + 1;
}

void FaiBuilder::sequenceLine(std::size_t n, std::uint64_t bases) {
  const std::uint64_t width = n + 1;
  if (index_.kind == FaiKind::fasta) done_ = true;
  sequenceLength_ += bases;
  if (lineWidth_ == 0) {
    lineWidth_ = width;
    lineBases_ = bases;
  } else if (lineWidth_ > width) {
    state_ = index_.kind == FaiKind::fasta ? State::outside : State::sequenceEnd;
  } else if (lineWidth_ < width) {
    failAt("a line longer than the first of record " + quoted(name_) +
           ": the lines of a record must be of equal length");
  }
}

void FaiBuilder::qualityLine(std::size_t n, std::uint64_t printable) {
  const std::uint64_t width = n + 1;
  qualLength_ += printable;
  if (lineWidth_ < width) {
    failAt("a quality line longer than the sequence lines of record " + quoted(name_));
  } else if (qualLength_ == sequenceLength_) {
    done_ = true;
  } else if (qualLength_ > sequenceLength_) {
    failAt("more qualities than letters in record " + quoted(name_));
  } else if (lineWidth_ > width) {
    failAt("a quality line shorter than the sequence lines of record " + quoted(name_));
  }
}

std::string formatFai(const FaiIndex& index) {
  std::string out;
  char numbers[128];
  for (const FaiEntry& e : index.entries) {
    out += e.name;
    int n = index.kind == FaiKind::fastq
                ? std::snprintf(numbers, sizeof numbers, "\t%llu\t%llu\t%u\t%u\t%llu\n",
                                static_cast<unsigned long long>(e.length),
                                static_cast<unsigned long long>(e.offset), e.lineBases, e.lineWidth,
                                static_cast<unsigned long long>(e.qualOffset))
                : std::snprintf(numbers, sizeof numbers, "\t%llu\t%llu\t%u\t%u\n",
                                static_cast<unsigned long long>(e.length),
                                static_cast<unsigned long long>(e.offset), e.lineBases, e.lineWidth);
    out.append(numbers, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

// A whole decimal number of at most 64 bits, moving text past it.
std::optional<std::uint64_t> number(std::string_view& text) {
  std::size_t i = 0;
  std::uint64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0) return std::nullopt;
  text.remove_prefix(i);
  return value;
}

}  // namespace

std::optional<FaiNames> FaiNames::of(const FaiIndex& index) {
  FaiNames names;
  std::size_t size = 16;
  while (size < index.entries.size() * 2) size *= 2;
  names.slots_.assign(size, 0);
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const std::string_view name = index.entries[i].name;
    const std::uint64_t h = hash(name);
    const std::uint64_t tag = h & 0xffffffff00000000u;
    for (std::size_t k = h & (size - 1);; k = (k + 1) & (size - 1)) {
      const std::uint64_t slot = names.slots_[k];
      if (slot == 0) {
        names.slots_[k] = tag | (i + 1);
        break;
      }
      if ((slot & 0xffffffff00000000u) == tag && index.entries[(slot & 0xffffffffu) - 1].name == name)
        return std::nullopt;
    }
  }
  return names;
}

std::optional<std::size_t> FaiNames::find(const FaiIndex& index, std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t h = std::hash<std::string_view>()(name);
  const std::uint64_t tag = h & 0xffffffff00000000u;
  for (std::size_t k = h & (slots_.size() - 1);; k = (k + 1) & (slots_.size() - 1)) {
    const std::uint64_t slot = slots_[k];
    if (slot == 0) return std::nullopt;
    const std::size_t entry = (slot & 0xffffffffu) - 1;
    if ((slot & 0xffffffff00000000u) == tag && index.entries[entry].name == name) return entry;
  }
}

std::optional<FaiEntry> parseFaiLine(std::string_view line, FaiKind kind) {
  const std::size_t columns = kind == FaiKind::fastq ? 5 : 4;
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  FaiEntry entry;
  entry.name.assign(line.substr(0, tab));
  line.remove_prefix(tab);
  std::uint64_t values[5] = {};
  for (std::size_t c = 0; c < columns; ++c) {
    if (line.empty() || line[0] != '\t') return std::nullopt;
    line.remove_prefix(1);
    auto value = number(line);
    if (!value) return std::nullopt;
    values[c] = *value;
  }
  if (!line.empty() || values[2] > UINT32_MAX || values[3] > UINT32_MAX) return std::nullopt;
  entry.length = values[0];
  entry.offset = values[1];
  entry.lineBases = static_cast<std::uint32_t>(values[2]);
  entry.lineWidth = static_cast<std::uint32_t>(values[3]);
  entry.qualOffset = values[4];
  return entry;
}

std::optional<FaiIndex> parseFai(std::string_view text, FaiKind kind, FaiNames* names) {
  FaiIndex index;
  index.kind = kind;
  index.entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::optional<FaiEntry> entry = parseFaiLine(line, kind);
    if (!entry) return std::nullopt;
    index.entries.push_back(std::move(*entry));
  }
  if (index.entries.size() > UINT32_MAX) return std::nullopt;
  std::optional<FaiNames> table = FaiNames::of(index);
  if (!table) return std::nullopt;
  if (names != nullptr) *names = std::move(*table);
  return index;
}

namespace {

// A hash of a short name: its first and last eight bytes (fewer for a
// shorter one) and its length, mixed. Quicker than std::hash on the names of
// reads, where the scan of a large index spends its time.
std::uint64_t nameHash(std::string_view name) {
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t a = 0, b = 0;
  if (n >= 8) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    // The bytes between them count as well in a longer name.
    for (std::size_t i = 8; i + 8 < n; i += 8) {
      std::uint64_t c;
      std::memcpy(&c, p + i, 8);
      a = (a ^ c) * 0x9e3779b97f4a7c15u;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) a = (a << 8) | static_cast<unsigned char>(p[i]);
  }
  std::uint64_t h = (a * 0x9e3779b97f4a7c15u) ^ (b + n) * 0xc2b2ae3d27d4eb4fu;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  return h ^ (h >> 32);
}

}  // namespace

FaiNameTable::FaiNameTable(std::span<const std::string_view> names) : names_(names) {
  std::size_t size = 16;
  while (size < names.size() * 2) size *= 2;
  slots_.assign(size, 0);
  mask_ = size - 1;
  bits_.assign(size / 8, 0);  // 16 bits a name or more
  bitMask_ = size * 8 - 1;
  // A batch of names at a time: their slots are fetched together before any
  // is put in (one by one, each would wait for memory).
  constexpr std::size_t kBatch = 32;
  std::uint64_t hashes[kBatch];
  for (std::size_t from = 0; from < names.size(); from += kBatch) {
    const std::size_t n = std::min(kBatch, names.size() - from);
    for (std::size_t j = 0; j < n; ++j) {
      hashes[j] = nameHash(names[from + j]);
      __builtin_prefetch(&slots_[hashes[j] & mask_]);
    }
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t i = from + j;
      const std::uint64_t h = hashes[j];
      const std::size_t bit = (h >> 20) & bitMask_;
      bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
      for (std::size_t k = h & mask_;; k = (k + 1) & mask_) {
        if (slots_[k] == 0) {
          slots_[k] = (h & 0xffffffff00000000u) | (i + 1);
          break;
        }
        if (names_[(slots_[k] & 0xffffffffu) - 1] == names[i]) break;
      }
    }
  }
}

std::uint64_t FaiNameTable::hashOf(std::string_view name) { return nameHash(name); }

std::optional<std::uint32_t> FaiNameTable::find(std::string_view name) const {
  const std::uint64_t h = nameHash(name);
  if (!mayHold(h)) return std::nullopt;
  return find(name, h);
}

std::optional<std::uint32_t> FaiNameTable::find(std::string_view name, std::uint64_t h) const {
  const std::uint64_t tag = h & 0xffffffff00000000u;
  for (std::size_t k = h & mask_;; k = (k + 1) & mask_) {
    const std::uint64_t slot = slots_[k];
    if (slot == 0) return std::nullopt;
    const std::uint32_t i = static_cast<std::uint32_t>((slot & 0xffffffffu) - 1);
    if ((slot & 0xffffffff00000000u) == tag && names_[i] == name) return i;
  }
}

void scanFaiLines(std::string_view text, std::size_t from, std::size_t to, std::size_t previous,
                  const FaiNameTable& table, std::vector<FaiLine>& hits) {
  const char* base = text.data();
  const char* end = base + text.size();
  // Lines are taken a batch at a time, each step of the look-up done for
  // the whole batch before the next: the bit set's and the table's memory
  // (a few megabytes for a hundred thousand names, out of the cache) is
  // fetched for all of them at once instead of waited for line by line.
  constexpr std::size_t kBatch = 32;
  struct Named {
    std::size_t at, previous, length;
    std::uint64_t hash;
    bool named;
  };
  Named batch[kBatch];
  std::size_t at = from;
  while (at < to) {
    std::size_t n = 0;
    for (; n < kBatch && at < to; ++n) {
      const char* line = base + at;
      // The name: up to the line's first TAB (names are short: a loop of
      // its own beats a call of memchr). A line without one names nothing.
      const char* tab = line;
      while (tab < end && *tab != '\t' && *tab != '\n') ++tab;
      const bool named = tab < end && *tab == '\t';
      const std::size_t length = static_cast<std::size_t>(tab - line);
      batch[n] = Named{at, previous, length, 0, named};
      if (named) {
        batch[n].hash = FaiNameTable::hashOf(std::string_view(line, length));
        table.prefetchBits(batch[n].hash);
      }
      const char* lineEnd = tab < end && *tab == '\n' ? tab
                            : tab < end ? static_cast<const char*>(std::memchr(tab, '\n', static_cast<std::size_t>(end - tab)))
                                        : nullptr;
      if (lineEnd == nullptr) lineEnd = end;
      previous = at;
      at = static_cast<std::size_t>(lineEnd - base) + 1;
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (!batch[k].named || !table.mayHold(batch[k].hash)) continue;
      table.prefetchSlot(batch[k].hash);
      batch[kept++] = batch[k];
    }
    for (std::size_t k = 0; k < kept; ++k) {
      const Named& line = batch[k];
      const std::string_view name(base + line.at, line.length);
      if (auto number = table.find(name, line.hash)) hits.push_back(FaiLine{line.at, line.previous, *number});
    }
  }
}

std::vector<FaiLine> scanFai(std::string_view text, std::span<const std::string_view> names, unsigned threads) {
  std::vector<FaiLine> hits;
  if (names.empty() || text.empty()) return hits;
  const FaiNameTable table(names);
  // A thread for each 4 MiB, up to `threads`: below that a thread costs
  // more than it saves.
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, text.size() >> 22));
  if (parts == 1) {
    scanFaiLines(text, 0, text.size(), FaiLine::kNoLine, table, hits);
    return hits;
  }
  // Part k holds the lines that start in it: from the first line start at
  // or after k / parts of the text.
  std::vector<std::size_t> starts(parts + 1, text.size());
  starts[0] = 0;
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t at = std::max(starts[k - 1], text.size() / parts * k);
    const void* newline = at == 0 ? nullptr : std::memchr(text.data() + at - 1, '\n', text.size() - (at - 1));
    starts[k] = newline == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
  }
  std::vector<std::vector<FaiLine>> found(parts);
  auto scanPart = [&](std::size_t k) {
    const std::size_t from = starts[k];
    std::size_t previous = FaiLine::kNoLine;
    if (from > 0) {
      const void* newline = from >= 2 ? ::memrchr(text.data(), '\n', from - 1) : nullptr;
      previous = newline == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
    }
    scanFaiLines(text, from, starts[k + 1], previous, table, found[k]);
  };
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(scanPart, k);
  scanPart(0);
  for (std::thread& t : workers) t.join();
  for (const std::vector<FaiLine>& part : found) hits.insert(hits.end(), part.begin(), part.end());
  return hits;
}
