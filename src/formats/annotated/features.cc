#include "formats/annotated/features.h"

#include <cstdio>

#include "formats/annotated/feature_keys.h"

void LocationScanner::feed(char c) {
  if (c >= '0' && c <= '9') {
    std::uint32_t& number = atEnd_ ? segments_.back().end : segments_.back().start;
    number = number * 10u + static_cast<std::uint32_t>(c - '0');
  } else if (c == 'c') {
    strand_ = 1;
  } else if (c == '.') {
    atEnd_ = true;
  } else if (c == ',') {
    close(segments_.back());
    segments_.emplace_back();
    atEnd_ = false;
  }
}

// Positions in the text count from 1, stored ones from 0; a segment without
// an end is a single base.
void LocationScanner::close(Segment& segment) {
  if (segment.end == 0) segment.end = segment.start;
  segment.start -= 1;
  segment.end -= 1;
}

void LocationScanner::finish(Feature& feature) {
  if (segments_.back().start == 0) {
    segments_.pop_back();
  } else {
    close(segments_.back());
  }
  feature.strand = strand_;
  feature.segments = std::move(segments_);
  strand_ = 0;
  segments_.assign(1, Segment{});
  atEnd_ = false;
}

void scanLocation(std::string_view text, Feature& feature) {
  LocationScanner scanner;
  scanner.feed(text);
  scanner.finish(feature);
}

bool hasInvalidRange(const Feature& feature) {
  return !feature.segments.empty() && feature.segments.front().start > feature.segments.back().end;
}

const char* keyName(const Feature& feature) {
  if (feature.keyTable == nullptr || feature.key >= feature.keyTable->count()) return nullptr;
  return feature.keyTable->names[feature.key].c_str();
}

namespace {

// "start..end" counted from 1; the additions wrap as 32-bit values do, so a
// stored position 4294967295 (a 0 in the file) is written back as 0.
int formatSegment(char* text, std::size_t size, const Segment& segment) {
  return std::snprintf(text, size, "%u..%u", static_cast<unsigned>(segment.start + 1u),
                       static_cast<unsigned>(segment.end + 1u));
}

}  // namespace

void writeFeatureEntry(const Feature& feature, CharWriter& out) {
  out.spaces(5);
  std::size_t column = 5;
  if (const char* name = keyName(feature)) {
    for (const char* p = name; *p != '\0' && column < 80; ++p) {
      if (*p == '\r') continue;
      out.put(*p == ' ' || *p == '\t' || *p == '\n' ? '_' : *p);
      ++column;
    }
  }
  if (column < 21) {
    out.spaces(21 - column);
    column = 21;
  }

  const std::vector<Segment>& segments = feature.segments;
  if (!segments.empty()) {
    const bool complement = feature.strand == 1;
    const bool join = segments.size() > 1;
    if (complement) {
      out.write("complement(", 11);
      column += 11;
    }
    if (join) {
      out.write("join(", 5);
      column += 5;
    }
    char pair[32];
    int n = formatSegment(pair, sizeof pair, segments[0]);
    out.write(pair, static_cast<std::size_t>(n));
    column += static_cast<std::size_t>(n);
    for (std::size_t i = 1; i < segments.size(); ++i) {
      out.put(',');
      n = formatSegment(pair, sizeof pair, segments[i]);
      // Room is kept for the closing parentheses after the last pair.
      const std::size_t limit = complement && i + 1 == segments.size() ? 79 : 80;
      if (column + 1 + static_cast<std::size_t>(n) >= limit) {
        out.put('\n');
        out.spaces(21);
        column = 21;
      } else {
        column += 1;
      }
      out.write(pair, static_cast<std::size_t>(n));
      column += static_cast<std::size_t>(n);
    }
    if (join) out.put(')');
    if (complement) out.put(')');
  }
  out.put('\n');

  if (feature.qualifiers) {
    out.spaces(21);
    std::size_t counter = 20;
    for (char c : *feature.qualifiers) {
      if (c == '\r') continue;
      out.put(c);
      ++counter;
      if (c == '\n') {
        out.spaces(21);
        counter = 20;
      } else if (counter == 79) {
        out.put('\n');
        out.spaces(21);
        counter = 20;
      }
    }
    out.put('\n');
  }
}
