#include "formats/annotated/features.h"

#include <algorithm>
#include <cstdio>

#include "core/sequence.h"
#include "core/text.h"
#include "core/wrap.h"
#include "formats/annotated/feature_keys.h"
#include "formats/annotated/flat_writer.h"

namespace {

// One segment while it is read: the stored segment plus what closes it.
struct OpenSegment {
  Segment segment;
  char startMark = 0;  // '<' or '>' seen before the start number
  char endMark = 0;
  bool stranded = false;  // its strand was taken when its first digit came
  bool remote = false;    // it names another entry
};

// Positions in the text count from 1, stored ones from 0; a segment without
// an end is a single base.
void close(OpenSegment& open) {
  Segment& segment = open.segment;
  const bool single = segment.end == 0;
  if (single) segment.end = segment.start;
  segment.start -= 1;
  segment.end -= 1;
  segment.startPartial = open.startMark == '<';
  segment.endPartial = single ? open.startMark == '>' : open.endMark == '>';
}

}  // namespace

LocationNotes LocationScanner::finish(Feature& feature) {
  LocationNotes notes;
  std::vector<OpenSegment> open(1);
  std::vector<bool> frames;       // per open parenthesis: did a complement word open it
  std::size_t complementDepth = 0;
  bool anyComplement = false;     // a word with 'c' anywhere: the feature's strand
  bool looseComplement = false;   // such a word not followed by '(': no segment can be told apart
  bool awaitingParenthesis = false;
  bool atEnd = false;             // digits go to the end half of the last segment
  bool commaInComplement = false; // a ',' inside complement(): one complement around a join
  char mark = 0;

  const std::string& text = text_;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    bool opensComplement = false;
    if (awaitingParenthesis && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      awaitingParenthesis = false;
      opensComplement = c == '(';
      if (!opensComplement) looseComplement = true;
    }
    if (isDigit(c)) {
      OpenSegment& current = open.back();
      if (!current.stranded) {
        current.segment.strand = complementDepth % 2 != 0 ? 1 : 0;
        current.stranded = true;
      }
      if (mark != 0) (atEnd ? current.endMark : current.startMark) = mark;
      mark = 0;
      // A position past the longest record (2^32 - 1 letters) is refused;
      // the count stops growing there so that it cannot wrap.
      std::uint64_t number = atEnd ? current.segment.end : current.segment.start;
      for (; i < n && isDigit(text[i]); ++i) {
        number = number * 10u + static_cast<std::uint64_t>(text[i] - '0');
        if (number > kLongestRecord) {
          notes.positionTooLarge = true;
          number = kLongestRecord;
        }
      }
      (atEnd ? current.segment.end : current.segment.start) = static_cast<std::uint32_t>(number);
      continue;
    }
    if (isWordCharacter(c)) {
      const std::size_t from = i;
      while (i < n && isWordCharacter(text[i])) ++i;
      // "ACCESSION:" or "ACCESSION.VERSION:" before a range names another entry.
      std::size_t to = i;
      if (to + 1 < n && text[to] == '.' && isDigit(text[to + 1])) {
        std::size_t k = to + 1;
        while (k < n && isDigit(text[k])) ++k;
        if (k < n && text[k] == ':') to = k;
      }
      if (to < n && text[to] == ':') {
        std::string entry = text.substr(from, to - from);
        if (std::find(notes.otherEntries.begin(), notes.otherEntries.end(), entry) == notes.otherEntries.end())
          notes.otherEntries.push_back(std::move(entry));
        open.back().remote = true;
        i = to + 1;
        continue;
      }
      if (text.find('c', from) < i) {
        anyComplement = true;
        awaitingParenthesis = true;
      }
      continue;
    }
    switch (c) {
      case '(':
        frames.push_back(opensComplement);
        if (opensComplement) ++complementDepth;
        break;
      case ')':
        if (!frames.empty()) {
          if (frames.back()) --complementDepth;
          frames.pop_back();
        }
        break;
      case '.':
      case '^':
        atEnd = true;
        break;
      case ',':
        if (complementDepth != 0) commaInComplement = true;
        if (!open.back().stranded) open.back().segment.strand = complementDepth % 2 != 0 ? 1 : 0;
        close(open.back());
        open.emplace_back();
        atEnd = false;
        mark = 0;
        break;
      case '<':
      case '>':
        mark = c;
        break;
      default:
        break;
    }
    ++i;
  }
  if (awaitingParenthesis) looseComplement = true;

  if (open.back().segment.start == 0) {
    open.pop_back();
  } else {
    close(open.back());
  }

  std::vector<Segment> segments;
  segments.reserve(open.size());
  bool forward = false, complement = false;
  for (const OpenSegment& o : open) {
    if (o.remote) continue;
    segments.push_back(o.segment);
    (o.segment.strand != 0 ? complement : forward) = true;
  }
  feature.mixedStrands = forward && complement && !looseComplement;
  if (feature.mixedStrands) {
    feature.strand = 0;
  } else {
    feature.strand = anyComplement ? 1 : 0;
    for (Segment& segment : segments) segment.strand = static_cast<std::uint8_t>(feature.strand);
    // The range check looks at the segments as they are listed.
    if (!segments.empty() && segments.front().start > segments.back().end)
      notes.invalidRange = {segments.front().start, segments.back().end};
    // join(complement(b),complement(a)) reads b's reverse complement, then
    // a's: the reverse complement of join(a,b). Stored that way, a complement
    // feature always means complement(join(segments in the stored order)).
    if (feature.strand == 1 && !looseComplement && !commaInComplement)
      std::reverse(segments.begin(), segments.end());
  }
  feature.segments = std::move(segments);
  text_.clear();
  return notes;
}

LocationNotes scanLocation(std::string_view text, Feature& feature) {
  LocationScanner scanner;
  scanner.feed(text);
  return scanner.finish(feature);
}

bool isAscending(const Feature& feature) {
  const std::vector<Segment>& segments = feature.segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].start > segments[i].end) return false;
    if (i > 0 && (segments[i].start < segments[i - 1].start || segments[i].end < segments[i - 1].end)) return false;
  }
  return true;
}

const char* keyName(const Feature& feature) {
  if (feature.keyText) return feature.keyText->c_str();
  if (feature.keyTable == nullptr || feature.key >= feature.keyTable->count()) return nullptr;
  return feature.keyTable->names[feature.key].c_str();
}

std::string compactLocation(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text)
    if (!isWhite(c)) compact.push_back(c);
  return compact;
}

namespace {

// The location as read, from column 22: broken after the last comma that
// keeps a line within 80 columns (a part longer than a line is left whole).
void writeLocationText(std::string_view text, CharWriter& out) {
  constexpr std::size_t kRoom = 80 - 21;
  while (text.size() > kRoom) {
    std::size_t cut = text.rfind(',', kRoom - 1);
    if (cut == std::string_view::npos) cut = text.find(',');
    if (cut == std::string_view::npos) break;
    out.write(text.substr(0, cut + 1));
    out.put('\n');
    out.spaces(21);
    text.remove_prefix(cut + 1);
  }
  out.write(text);
}

// "start..end" counted from 1, with '<' and '>' where the segment is partial;
// inside "complement(...)" when asked. The additions wrap as 32-bit values
// do, so a stored position 4294967295 (a 0 in the file) is written back as 0.
enum class Wrap { none, complement };
int formatSegment(char* text, std::size_t size, const Segment& segment, Wrap wrap) {
  return std::snprintf(text, size, "%s%s%u..%s%u%s", wrap == Wrap::complement ? "complement(" : "",
                       segment.startPartial ? "<" : "", static_cast<unsigned>(segment.start + 1u),
                       segment.endPartial ? ">" : "", static_cast<unsigned>(segment.end + 1u),
                       wrap == Wrap::complement ? ")" : "");
}

}  // namespace

void writeFeatureEntry(const Feature& feature, CharWriter& out) {
  out.spaces(5);
  std::size_t column = 5;
  if (const char* name = keyName(feature)) column += writeNameWord(out, name, 80 - column);
  if (column < 21) {
    out.spaces(21 - column);
    column = 21;
  }

  const std::vector<Segment>& segments = feature.segments;
  if (feature.locationText && !segments.empty()) {
    writeLocationText(*feature.locationText, out);
  } else if (!segments.empty()) {
    // A feature of mixed strands is a join of its segments, each complement
    // one in its own complement(); any other feature has one strand outside.
    const bool mixed = feature.mixedStrands;
    const bool complement = !mixed && feature.strand == 1;
    const bool join = segments.size() > 1;
    auto wrapOf = [&](const Segment& segment) {
      return mixed && segment.strand != 0 ? Wrap::complement : Wrap::none;
    };
    if (complement) {
      out.write("complement(", 11);
      column += 11;
    }
    if (join) {
      out.write("join(", 5);
      column += 5;
    }
    char pair[64];
    int n = formatSegment(pair, sizeof pair, segments[0], wrapOf(segments[0]));
    out.write(pair, static_cast<std::size_t>(n));
    column += static_cast<std::size_t>(n);
    for (std::size_t i = 1; i < segments.size(); ++i) {
      out.put(',');
      n = formatSegment(pair, sizeof pair, segments[i], wrapOf(segments[i]));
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
    // From column 22, a line longer than 59 characters broken at a blank.
    writeQualifierLines(out, *feature.qualifiers, "                     ", FullLine::endsAtOnce);
  }
}
