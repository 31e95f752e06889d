#include "formats/annotated/gff3.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "core/diag.h"
#include "core/text.h"
#include "formats/annotated/features.h"
#include "formats/plain/fasta.h"

namespace {

// One qualifier of a feature: /tag="value", /tag=value or the flag /tag.
struct Qualifier {
  std::string tag;
  std::optional<std::string> value;
};

// GenBank qualifiers whose values stand without quotes.
constexpr std::string_view kUnquotedQualifiers[] = {
    "anticodon",        "citation", "codon_start",    "compare",     "direction",
    "estimated_length", "mod_base", "number",         "rpt_type",    "rpt_unit_range",
    "tag_peptide",      "transl_except",  "transl_table",
};

// GenBank qualifiers without a value; GFF3 writes them as tag=true.
constexpr std::string_view kFlagQualifiers[] = {
    "circular_RNA", "environmental_sample", "focus",              "germline",
    "macronuclear", "partial",              "proviral",           "pseudo",
    "rearranged",   "ribosomal_slippage",   "trans_splicing",     "transgenic",
};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view tag) {
  return std::find(std::begin(list), std::end(list), tag) != std::end(list);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// GFF3's percent escapes decoded into `out` (replacing what it held); a '%'
// not followed by two hex digits stays.
void percentDecode(std::string_view text, std::string& out) {
  out.clear();
  if (text.find('%') == std::string_view::npos) {
    out.append(text);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  percentDecode(text, out);
  return out;
}

enum class Escape { column, attribute, seqid };

bool mustEscape(unsigned char c, Escape kind) {
  if (kind == Escape::seqid) {
    // Seqids keep only these characters literally.
    static constexpr std::string_view kPlain = ".:^*$@!+_?-|";
    return !(isAsciiLetter(c) || isDigit(c) ||
             kPlain.find(static_cast<char>(c)) != std::string_view::npos);
  }
  if (c < 0x20 || c == 0x7f || c == '%') return true;
  return kind == Escape::attribute && (c == ';' || c == '=' || c == '&' || c == ',');
}

void appendEscaped(std::string& out, std::string_view text, Escape kind) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (mustEscape(c, kind)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

// ---------------------------------------------------------------- reading

constexpr ByteSet kLineEnd("\n");

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The qualifiers of one line. The buffers are kept from line to line, so a
// file of a million lines costs no allocation per line.
struct LineQualifiers {
  std::vector<Qualifier> items;  // the first `count` are the line's
  std::size_t count = 0;
  std::string tag;               // the decoded tag of the attribute at hand

  Qualifier& add() {
    if (count == items.size()) items.emplace_back();
    return items[count++];
  }
  const Qualifier* begin() const { return items.data(); }
  const Qualifier* end() const { return items.data() + count; }
};

// Calls `take` with each part of the text between separators, in order.
template <class Take>
void forEachPart(std::string_view text, char separator, Take take) {
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      take(text.substr(from));
      return;
    }
    take(text.substr(from, at - from));
    from = at + 1;
  }
}

// The ninth column: tag=value,value;... One qualifier per value; a tag
// without '=' is a flag, as is a GenBank flag qualifier with the value true.
void parseAttributes(std::string_view column, LineQualifiers& qualifiers) {
  qualifiers.count = 0;
  if (column == ".") return;
  forEachPart(column, ';', [&](std::string_view part) {
    part = trimmedSpaces(part);
    if (part.empty()) return;
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      Qualifier& flag = qualifiers.add();
      percentDecode(part, flag.tag);
      flag.value.reset();
      return;
    }
    percentDecode(part.substr(0, equals), qualifiers.tag);
    const bool flag = listed(kFlagQualifiers, qualifiers.tag);
    forEachPart(part.substr(equals + 1), ',', [&](std::string_view value) {
      Qualifier& qualifier = qualifiers.add();
      qualifier.tag = qualifiers.tag;
      if (flag && value == "true") {
        qualifier.value.reset();
      } else {
        if (!qualifier.value) qualifier.value.emplace();
        percentDecode(value, *qualifier.value);
      }
    });
  });
}

template <class Qualifiers>
const std::string* firstValue(const Qualifiers& qualifiers, std::string_view tag) {
  for (const Qualifier& qualifier : qualifiers)
    if (qualifier.tag == tag && qualifier.value) return &*qualifier.value;
  return nullptr;
}

// Appends the qualifier lines of the GenBank feature table, joined by '\n'.
void appendQualifierText(const LineQualifiers& qualifiers, std::string& text) {
  for (const Qualifier& qualifier : qualifiers) {
    if (&qualifier != qualifiers.begin()) text.push_back('\n');
    text.push_back('/');
    text += qualifier.tag;
    if (!qualifier.value) continue;
    text.push_back('=');
    if (listed(kUnquotedQualifiers, qualifier.tag)) {
      text += *qualifier.value;
      continue;
    }
    text.push_back('"');
    const std::string& value = *qualifier.value;
    for (std::size_t from = 0;;) {
      // A quote inside is doubled.
      const std::size_t quote = value.find('"', from);
      if (quote == std::string::npos) {
        text.append(value, from);
        break;
      }
      text.append(value, from, quote + 1 - from);
      text.push_back('"');
      from = quote + 1;
    }
    text.push_back('"');
  }
}

// A position column: decimal digits, 1 to 2^32 - 1.
std::optional<std::uint32_t> parsePosition(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

struct PendingSegment {
  Segment segment;
  int phase = -1;  // -1: '.'
};

// A feature whose lines are still being collected.
struct PendingFeature {
  std::size_t seqid = 0;
  std::size_t index = 0;  // in the seqid's features
  std::uint8_t firstStrand = 0;
  std::vector<PendingSegment> segments;
  std::string qualifiers;  // the qualifier text
};

// Sets the value of the text's /codon_start qualifier, adding one at the end
// when it has none.
void setCodonStart(std::string& text, int codonStart) {
  static constexpr std::string_view kTag = "/codon_start=";
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, kTag.size(), kTag) == 0) {
      const std::size_t from = at + kTag.size();
      const std::size_t end = std::min(text.find('\n', from), text.size());
      text.replace(from, end - from, std::to_string(codonStart));
      return;
    }
    const std::size_t next = text.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  if (!text.empty()) text.push_back('\n');
  text += kTag;
  text += std::to_string(codonStart);
}

// Settles strand, segment order and codon start, and stores the feature.
// The pending feature's buffers are left empty but keep their room.
void settle(PendingFeature& pending, Gff3Seqid& entry) {
  if (pending.segments.size() > 1)
    std::stable_sort(pending.segments.begin(), pending.segments.end(),
                     [](const PendingSegment& a, const PendingSegment& b) {
                       return a.segment.start != b.segment.start ? a.segment.start < b.segment.start
                                                                 : a.segment.end < b.segment.end;
                     });
  Gff3Feature& feature = entry.features[pending.index];
  feature.strand = pending.firstStrand;
  feature.mixedStrands = false;
  for (const PendingSegment& s : pending.segments)
    if (s.segment.strand != pending.firstStrand) feature.mixedStrands = true;
  feature.firstSegment = entry.segments.size();
  feature.segmentCount = static_cast<std::uint32_t>(pending.segments.size());
  for (const PendingSegment& s : pending.segments) entry.segments.push_back(s.segment);

  // The phase of the first segment along the strand is where the first
  // codon starts.
  const PendingSegment& first =
      feature.strand == 1 ? pending.segments.back() : pending.segments.front();
  if (first.phase >= 0) setCodonStart(pending.qualifiers, first.phase + 1);
  feature.qualifierStart = entry.qualifierText.size();
  feature.qualifierLength = pending.qualifiers.size();
  entry.qualifierText.append(pending.qualifiers.data(), pending.qualifiers.size());
  pending.qualifiers.clear();
  pending.segments.clear();
}

// Settles every pending feature and gives back their buffers.
void settleAll(std::vector<PendingFeature>& pending, Gff3Annotation& annotation) {
  for (PendingFeature& feature : pending) {
    settle(feature, annotation.seqids[feature.seqid]);
    feature = PendingFeature{};
  }
  pending.clear();
}

std::size_t seqidIndex(Gff3Annotation& annotation, std::string name) {
  auto [at, added] = annotation.byName.try_emplace(name, annotation.seqids.size());
  if (added) annotation.seqids.emplace_back().name = std::move(name);
  return at->second;
}

// The reason a feature line is skipped, or none for a sound line.
struct ParsedLine {
  std::array<std::string_view, 9> columns;
  std::uint32_t start = 0;  // 0-based
  std::uint32_t end = 0;
  std::uint8_t strand = 0;
  int phase = -1;
};

const char* parseLine(std::string_view line, ParsedLine& parsed) {
  std::size_t count = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    if (count == 9) return "not nine columns";
    parsed.columns[count++] = line.substr(from, tab == std::string_view::npos ? tab : tab - from);
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  if (count != 9) return "not nine columns";
  const std::optional<std::uint32_t> start = parsePosition(parsed.columns[3]);
  const std::optional<std::uint32_t> end = parsePosition(parsed.columns[4]);
  if (!start || !end) return "bad number";
  if (*start > *end) return "start after end";
  const std::string_view strand = parsed.columns[6];
  if (strand != "+" && strand != "-" && strand != "." && strand != "?") return "unknown strand";
  const std::string_view phase = parsed.columns[7];
  if (phase == "0" || phase == "1" || phase == "2") {
    parsed.phase = phase[0] - '0';
  } else if (phase != ".") {
    return "bad number";
  }
  parsed.start = *start - 1;
  parsed.end = *end - 1;
  parsed.strand = strand == "-" ? 1 : 0;
  return nullptr;
}

}  // namespace

namespace {

// What the first pass makes of one line, on any thread: everything that
// needs no state from the lines before it.
enum class LineKind : std::uint8_t {
  skipped,    // empty, blank or a comment
  directive,  // a "##" line: the file is GFF3
  groupsEnd,  // "###": no later line adds to a feature before it
  bad,        // skipped with a warning
  feature,
};
struct LineFacts {
  LineKind kind = LineKind::skipped;
  std::uint8_t strand = 0;
  std::int8_t phase = -1;
  const char* reason = nullptr;  // a bad line's
  std::uint32_t start = 0;       // 0-based
  std::uint32_t end = 0;
  std::string_view seqid;        // the column as written, in the chunk's text
  std::string_view type;
  std::string_view group;        // in `derived`: "\tI" and the ID, "\tP" and the CDS Parents; empty: none
  std::string_view qualifiers;   // in `derived`: the qualifier text
};

// Where the feature lines of a chunk end.
enum class ChunkEnd : std::uint8_t { more, input, fasta, record };

// Whole lines of the input, and what the first pass made of them.
struct GffChunk {
  std::string text;
  ChunkEnd end = ChunkEnd::more;
  std::vector<LineFacts> lines;
  std::string derived;  // group keys and qualifier texts, one after another
  // Where each line's texts lie in `derived`, as it grows.
  struct Placed {
    std::size_t groupFrom = 0, groupLength = 0, qualifiersFrom = 0, qualifiersLength = 0;
  };
  std::vector<Placed> placed;
  bool outOfMemory = false;
  bool linesRead = false;  // the first pass is done (set under the helpers' lock)
};

// The first line start in `text` at which a line begins with `head`, from
// `from` on; a line starts at 0 when `atLineStart`. npos when there is
// none. A line that begins with a prefix of `head` but is cut off by the
// end of `text` is reported as well: only more text can tell.
std::size_t lineStartingWith(std::string_view text, std::size_t from, bool atLineStart, std::string_view head) {
  for (std::size_t at = from; at < text.size(); ++at) {
    const void* hit = std::memchr(text.data() + at, head[0], text.size() - at);
    if (hit == nullptr) return std::string_view::npos;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (at == 0 ? !atLineStart : text[at - 1] != '\n') continue;
    const std::string_view rest = text.substr(at, head.size());
    if (head.starts_with(rest)) return at;
  }
  return std::string_view::npos;
}

// Cuts the input into chunks of whole lines, reading exactly as far as the
// annotation goes: a line that begins with '>' is left unread, a "##FASTA"
// line is consumed, and nothing after either.
bool nextChunk(CharReader& in, GffChunk& chunk, std::size_t chunkBytes) {
  static constexpr std::string_view kFasta = "##FASTA";
  chunk.text.clear();
  chunk.end = ChunkEnd::more;
  for (;;) {
    const bool atLineStart = chunk.text.empty() || chunk.text.back() == '\n';
    std::span<const char> bytes = in.window();
    if (bytes.empty()) {
      chunk.end = ChunkEnd::input;
      return false;
    }
    const std::string_view window(bytes.data(), bytes.size());
    // A full chunk ends at the first line end once it holds chunkBytes.
    std::size_t take = window.size();
    bool full = false;
    if (chunk.text.size() + window.size() >= chunkBytes) {
      const std::size_t from = chunkBytes > chunk.text.size() + 1 ? chunkBytes - chunk.text.size() - 1 : 0;
      if (const void* end = std::memchr(window.data() + from, '\n', window.size() - from)) {
        take = static_cast<std::size_t>(static_cast<const char*>(end) - window.data()) + 1;
        full = true;
      }
    }
    const std::size_t record = lineStartingWith(window.substr(0, take), 0, atLineStart, ">");
    const std::size_t fasta = lineStartingWith(window.substr(0, take), 0, atLineStart, kFasta);
    if (record != std::string_view::npos && (fasta == std::string_view::npos || record < fasta)) {
      chunk.text.append(window.data(), record);
      in.advance(record);
      chunk.end = ChunkEnd::record;
      return false;
    }
    if (fasta != std::string_view::npos) {
      chunk.text.append(window.data(), fasta);
      in.advance(fasta);
      if (in.lookahead(kFasta.size()).starts_with(kFasta)) {
        // The line is consumed, up to its end.
        in.skipUntil(kLineEnd, Stop::consume);
        chunk.end = ChunkEnd::fasta;
        return false;
      }
      // Only the start of "##FASTA" was in the window: the line read on
      // with the next one. Its first byte is taken, so the same place is
      // not looked at again.
      chunk.text.push_back(static_cast<char>(in.get()));
      continue;
    }
    chunk.text.append(window.data(), take);
    in.advance(take);
    if (full) return true;
  }
}

// The first pass over a chunk's lines.
void readChunkLines(GffChunk& chunk) {
  chunk.lines.clear();
  chunk.derived.clear();
  chunk.placed.clear();
  chunk.outOfMemory = false;
  LineQualifiers qualifiers;
  std::vector<GffChunk::Placed>& placed = chunk.placed;
  try {
    // The room of a chunk is kept for the next one read into it: sizes
    // about those of the texts of a genome's annotation, so that the room
    // seldom grows (allocations this large are mapped, and unmapping one
    // stops every thread of the process a moment).
    chunk.derived.reserve(chunk.text.size() + chunk.text.size() / 4);
    chunk.lines.reserve(chunk.text.size() / 32);
    placed.reserve(chunk.text.size() / 32);
    std::string_view text = chunk.text;
    while (!text.empty()) {
      const std::size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      LineFacts& facts = chunk.lines.emplace_back();
      GffChunk::Placed& where = placed.emplace_back();
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line == "###") {
        facts.kind = LineKind::groupsEnd;
        continue;
      }
      if (line.starts_with("##")) {
        facts.kind = LineKind::directive;
        continue;
      }
      if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string_view::npos) continue;
      ParsedLine parsed;
      if (const char* reason = parseLine(line, parsed)) {
        facts.kind = LineKind::bad;
        facts.reason = reason;
        continue;
      }
      facts.kind = LineKind::feature;
      facts.start = parsed.start;
      facts.end = parsed.end;
      facts.strand = parsed.strand;
      facts.phase = static_cast<std::int8_t>(parsed.phase);
      facts.seqid = parsed.columns[0];
      facts.type = parsed.columns[2];
      parseAttributes(parsed.columns[8], qualifiers);
      where.groupFrom = chunk.derived.size();
      if (const std::string* id = firstValue(qualifiers, "ID")) {
        chunk.derived.append("\tI").append(*id);
      } else if (facts.type == "CDS") {
        bool any = false;
        for (const Qualifier& q : qualifiers) {
          if (q.tag != "Parent" || !q.value) continue;
          if (!any) chunk.derived.append("\tP");
          any = true;
          chunk.derived.append(*q.value).push_back(',');
        }
      }
      where.groupLength = chunk.derived.size() - where.groupFrom;
      where.qualifiersFrom = chunk.derived.size();
      appendQualifierText(qualifiers, chunk.derived);
      where.qualifiersLength = chunk.derived.size() - where.qualifiersFrom;
    }
  } catch (const std::bad_alloc&) {
    chunk.outOfMemory = true;
    return;
  }
  const std::string_view derived = chunk.derived;
  for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
    if (chunk.lines[i].kind != LineKind::feature) continue;
    chunk.lines[i].group = derived.substr(placed[i].groupFrom, placed[i].groupLength);
    chunk.lines[i].qualifiers = derived.substr(placed[i].qualifiersFrom, placed[i].qualifiersLength);
  }
}

// The second pass, over the lines in input order: the state carried from
// line to line.
struct AnnotationReading {
  Gff3Annotation& annotation;
  FeatureKeyTable& keys;
  std::string file;
  std::vector<std::pair<std::string, std::uint32_t>> keyOf{};  // type column -> key
  std::string lastSeqidText{};
  std::size_t lastSeqid = 0;
  std::unordered_map<std::string, std::size_t> groups{};  // seqid, ID or CDS Parent -> pending
  std::vector<PendingFeature> pending{};
  PendingFeature single{};  // a line that is a feature on its own, settled at once
  std::string group{};
  std::uint64_t number = 0;
  std::uint64_t badLines = 0;
  bool gff3Seen = false;  // a sound feature line or a "##" directive came
};

// A file that is not GFF3 (FASTA, binary data) shows it before any sound
// line: the first kNotGff3Lines of its lines are all bad, or a FASTA header
// comes first.
constexpr std::uint64_t kNotGff3Lines = 5;

void takeLine(AnnotationReading& r, const LineFacts& facts) {
  ++r.number;
  switch (facts.kind) {
    case LineKind::skipped:
      return;
    case LineKind::directive:
      r.gff3Seen = true;
      return;
    case LineKind::groupsEnd:
      // Every feature before this line is complete: later lines cannot
      // add to it, so it is stored now instead of held to the end.
      r.gff3Seen = true;
      settleAll(r.pending, r.annotation);
      r.groups.clear();
      return;
    case LineKind::bad:
      if (!r.gff3Seen && ++r.badLines == kNotGff3Lines)
        fail(2, "%s is not GFF3 (line %llu: %s, and no line before it was a GFF3 line)\n", r.file.c_str(),
             static_cast<unsigned long long>(r.number), facts.reason);
      warn("readGff3", "%s line %llu: %s; line skipped.\n", r.file.c_str(), static_cast<unsigned long long>(r.number),
           facts.reason);
      return;
    case LineKind::feature:
      break;
  }
  r.gff3Seen = true;
  Gff3Annotation& annotation = r.annotation;
  // Lines of one seqid come in runs: the last one is kept at hand.
  if (facts.seqid != r.lastSeqidText || annotation.seqids.empty()) {
    r.lastSeqidText.assign(facts.seqid);
    r.lastSeqid = seqidIndex(annotation, percentDecoded(facts.seqid));
  }
  const std::size_t seqid = r.lastSeqid;
  Gff3Seqid& entry = annotation.seqids[seqid];
  ++entry.lines;

  // Lines of one feature: the same ID, or CDS lines without an ID under
  // the same Parent. The seqid is part of the group.
  std::string& group = r.group;
  group.clear();
  if (!facts.group.empty()) group.append(entry.name).append(facts.group);

  Segment segment{facts.start, facts.end, facts.strand};
  if (!group.empty()) {
    auto found = r.groups.find(group);
    if (found != r.groups.end()) {
      r.pending[found->second].segments.push_back({segment, facts.phase});
      return;
    }
  }

  // A file uses a handful of types: a short list beats hashing each one.
  auto cached = std::find_if(r.keyOf.begin(), r.keyOf.end(), [&](const auto& known) { return known.first == facts.type; });
  if (cached == r.keyOf.end())
    cached = r.keyOf.insert(r.keyOf.end(), {std::string(facts.type), addFeatureKey(r.keys, percentDecoded(facts.type))});
  entry.features.emplace_back().key = cached->second;

  PendingFeature& next = group.empty() ? r.single : r.pending.emplace_back();
  next.seqid = seqid;
  next.index = entry.features.size() - 1;
  next.firstStrand = facts.strand;
  next.segments.push_back({segment, facts.phase});
  next.qualifiers.append(facts.qualifiers);
  if (group.empty()) {
    settle(next, entry);
  } else {
    r.groups.emplace(group, r.pending.size() - 1);
  }
}

// Takes a chunk's lines in order; at its end, what ended the annotation.
void takeChunk(AnnotationReading& r, const GffChunk& chunk) {
  if (chunk.outOfMemory) throw std::bad_alloc();
  for (const LineFacts& facts : chunk.lines) takeLine(r, facts);
  if (chunk.end == ChunkEnd::record && !r.gff3Seen)
    fail(2, "%s is not GFF3 (line %llu starts a FASTA record before any GFF3 line)\n", r.file.c_str(),
         static_cast<unsigned long long>(r.number + 1));
}

// The first pass on helper threads, chunks handed out and taken back in
// input order; the helpers are stopped and joined however the reading ends.
struct ChunkHelpers {
  std::mutex mutex{};
  std::condition_variable changed{};
  std::deque<GffChunk*> toRead{};
  std::vector<std::thread> threads{};
  bool closed = false;

  void help() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closed || !toRead.empty(); });
      if (toRead.empty()) return;
      GffChunk* chunk = toRead.front();
      toRead.pop_front();
      lock.unlock();
      readChunkLines(*chunk);
      lock.lock();
      chunk->linesRead = true;
      changed.notify_all();
    }
  }

  ~ChunkHelpers() {
    {
      std::lock_guard lock(mutex);
      closed = true;
      toRead.clear();
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
  }
};

// The next line of the input without its line end, gathered in `line`.
std::string_view nextLine(CharReader& in, std::string& line) {
  line.clear();
  in.scanUntil(kLineEnd, Stop::consume, [&](std::span<const char> s) { line.append(s.data(), s.size()); });
  return line;
}

// The lines read and taken one at a time, as they come: the way of one
// thread, with no chunk copied.
void readInOnePass(Gff3Annotation& annotation, FeatureKeyTable& keys, CharReader& in, const std::string& file) {
  std::vector<std::pair<std::string, std::uint32_t>> keyOf;  // type column -> key
  std::string lastSeqidText;
  std::size_t lastSeqid = 0;
  std::unordered_map<std::string, std::size_t> groups;  // ID or CDS Parent -> pending
  std::vector<PendingFeature> pending;
  PendingFeature single;     // a line that is a feature on its own, settled at once
  LineQualifiers qualifiers;
  std::string group;
  std::string lineText;      // the line being read
  std::uint64_t number = 0;
  std::uint64_t badLines = 0;
  bool gff3Seen = false;     // a sound feature line or a "##" directive came

  while (in.peek() != EOF) {
    if (in.peek() == '>') {
      if (!gff3Seen)
        fail(2, "%s is not GFF3 (line %llu starts a FASTA record before any GFF3 line)\n", file.c_str(),
             static_cast<unsigned long long>(number + 1));
      break;
    }
    std::string_view line = nextLine(in, lineText);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("##FASTA")) break;
    if (line.starts_with("##")) gff3Seen = true;
    if (line == "###") {
      // Every feature before this line is complete: later lines cannot
      // add to it, so it is stored now instead of held to the end.
      settleAll(pending, annotation);
      groups.clear();
      continue;
    }
    if (line.empty() || line[0] == '#' ||
        line.find_first_not_of(" \t") == std::string_view::npos)
      continue;

    ParsedLine parsed;
    if (const char* reason = parseLine(line, parsed)) {
      if (!gff3Seen && ++badLines == kNotGff3Lines)
        fail(2, "%s is not GFF3 (line %llu: %s, and no line before it was a GFF3 line)\n", file.c_str(),
             static_cast<unsigned long long>(number), reason);
      warn("readGff3", "%s line %llu: %s; line skipped.\n", file.c_str(),
           static_cast<unsigned long long>(number), reason);
      continue;
    }
    gff3Seen = true;

    // Lines of one seqid come in runs: the last one is kept at hand.
    if (parsed.columns[0] != lastSeqidText || annotation.seqids.empty()) {
      lastSeqidText.assign(parsed.columns[0]);
      lastSeqid = seqidIndex(annotation, percentDecoded(parsed.columns[0]));
    }
    const std::size_t seqid = lastSeqid;
    Gff3Seqid& entry = annotation.seqids[seqid];
    ++entry.lines;
    parseAttributes(parsed.columns[8], qualifiers);
    const std::string_view type = parsed.columns[2];

    // Lines of one feature: the same ID, or CDS lines without an ID under
    // the same Parent. The seqid is part of the group.
    group.clear();
    if (const std::string* id = firstValue(qualifiers, "ID")) {
      group.append(entry.name).append("\tI").append(*id);
    } else if (type == "CDS") {
      for (const Qualifier& q : qualifiers) {
        if (q.tag != "Parent" || !q.value) continue;
        if (group.empty()) group.append(entry.name).append("\tP");
        group.append(*q.value).push_back(',');
      }
    }

    Segment segment{parsed.start, parsed.end, parsed.strand};
    if (!group.empty()) {
      auto found = groups.find(group);
      if (found != groups.end()) {
        pending[found->second].segments.push_back({segment, parsed.phase});
        continue;
      }
    }

    // A file uses a handful of types: a short list beats hashing each one.
    auto cached = std::find_if(keyOf.begin(), keyOf.end(),
                               [&](const auto& known) { return known.first == type; });
    if (cached == keyOf.end())
      cached = keyOf.insert(keyOf.end(), {std::string(type), addFeatureKey(keys, percentDecoded(type))});
    entry.features.emplace_back().key = cached->second;

    PendingFeature& next = group.empty() ? single : pending.emplace_back();
    next.seqid = seqid;
    next.index = entry.features.size() - 1;
    next.firstStrand = parsed.strand;
    next.segments.push_back({segment, parsed.phase});
    appendQualifierText(qualifiers, next.qualifiers);
    if (group.empty()) {
      settle(next, entry);
    } else {
      groups.emplace(group, pending.size() - 1);
    }
  }

  settleAll(pending, annotation);
}

}  // namespace

void readGff3Annotation(Gff3Annotation& annotation, FeatureKeyTable& keys, CharReader& in,
                        std::string_view fileName, Gff3Reading how) {
  // GFF3 types that are GenBank keys share those keys.
  if (keys.empty()) setUpFeatureKeys(keys, "genbank");
  AnnotationReading reading{.annotation = annotation, .keys = keys, .file = std::string(fileName)};

  const int threads = how.threads;
  if (threads <= 1) {
    readInOnePass(annotation, keys, in, reading.file);
  } else {
    // Chunks in flight, in input order; each is read by a helper, then taken
    // here. A few per helper keep every helper busy.
    const std::size_t most = 3 * static_cast<std::size_t>(threads);
    std::deque<std::unique_ptr<GffChunk>> inOrder;
    std::vector<std::unique_ptr<GffChunk>> spare;
    ChunkHelpers helpers;  // stopped before the chunks are freed
    for (int k = 1; k < threads; ++k) helpers.threads.emplace_back([&helpers] { helpers.help(); });
    bool more = true;
    for (;;) {
      while (more && inOrder.size() < most) {
        std::unique_ptr<GffChunk> chunk;
        if (!spare.empty()) {
          chunk = std::move(spare.back());
          spare.pop_back();
        } else {
          chunk = std::make_unique<GffChunk>();
        }
        chunk->linesRead = false;
        more = nextChunk(in, *chunk, how.chunkBytes);
        {
          std::lock_guard lock(helpers.mutex);
          helpers.toRead.push_back(chunk.get());
        }
        helpers.changed.notify_one();
        inOrder.push_back(std::move(chunk));
      }
      if (inOrder.empty()) break;
      GffChunk& first = *inOrder.front();
      {
        std::unique_lock lock(helpers.mutex);
        helpers.changed.wait(lock, [&] { return first.linesRead; });
      }
      takeChunk(reading, first);
      spare.push_back(std::move(inOrder.front()));
      inOrder.pop_front();
    }
  }

  settleAll(reading.pending, annotation);  // (none left after one pass)
  annotation.keys = &keys;
  annotation.threads = std::max(annotation.threads, threads);
  // What the arrays reserved while growing is given back: the annotation is
  // held for the whole run. (The text's room was never touched and costs no
  // memory; copying it into a smaller block would.)
  for (Gff3Seqid& entry : annotation.seqids) {
    entry.features.shrink_to_fit();
    entry.segments.shrink_to_fit();
  }
}

namespace {

// Makes the held features [from, to) of `entry` the features `into` points at.
void copyFeatures(const Gff3Seqid& entry, const Gff3Annotation& annotation, std::size_t from, std::size_t to,
                  Feature* into) {
  for (std::size_t i = from; i < to; ++i) {
    const Gff3Feature& held = entry.features[i];
    Feature& feature = into[i - from];
    feature.keyTable = annotation.keys;
    feature.key = held.key;
    feature.strand = held.strand;
    feature.mixedStrands = held.mixedStrands;
    const auto first = entry.segments.begin() + static_cast<std::ptrdiff_t>(held.firstSegment);
    feature.segments.assign(first, first + held.segmentCount);
    feature.qualifiers.emplace(entry.qualifierText.view().substr(held.qualifierStart, held.qualifierLength));
  }
}

// Features of one seqid from this many on are copied on several threads.
constexpr std::size_t kCopiedOnThreads = 4096;

}  // namespace

bool attachFeatures(Sequence& record, Gff3Annotation& annotation) {
  if (!record.name) return false;
  auto found = annotation.byName.find(*record.name);
  if (found == annotation.byName.end()) return false;
  Gff3Seqid& entry = annotation.seqids[found->second];
  entry.attached = true;
  if (entry.features.empty()) return false;
  FeatureList& list = record.features ? *record.features : record.features.emplace();
  const std::size_t count = entry.features.size();
  const std::size_t at = list.items.size();
  list.items.resize(at + count);
  Feature* into = list.items.data() + at;
  const std::size_t threads =
      count >= kCopiedOnThreads ? std::min<std::size_t>(static_cast<std::size_t>(std::max(annotation.threads, 1)), count / 1024) : 1;
  // The features in consecutive parts, the first on the calling thread.
  std::vector<std::thread> helpers;
  const std::size_t part = (count + threads - 1) / std::max<std::size_t>(threads, 1);
  for (std::size_t k = 1; k < threads; ++k) {
    const std::size_t from = k * part, to = std::min(count, from + part);
    if (from < to) helpers.emplace_back([&, from, to] { copyFeatures(entry, annotation, from, to, into + from); });
  }
  copyFeatures(entry, annotation, 0, std::min(count, part), into);
  for (std::thread& helper : helpers) helper.join();
  return true;
}

void reportUnattachedFeatures(const Gff3Annotation& annotation) {
  std::uint64_t lines = 0;
  const std::string* first = nullptr;
  for (const Gff3Seqid& entry : annotation.seqids) {
    if (entry.attached || entry.lines == 0) continue;
    lines += entry.lines;
    if (first == nullptr) first = &entry.name;
  }
  if (first == nullptr) return;
  warn("readGff3", "%llu feature lines name sequences that no input record has (the first: %s).\n",
       static_cast<unsigned long long>(lines), first->c_str());
}

bool readGff3(Sequence& record, const Alphabet& alphabet, FeatureKeyTable& keys, CharReader& in,
              Gff3Input& input) {
  if (!input.headRead) {
    readGff3Annotation(input.annotation, keys, in, input.fileName);
    input.headRead = true;
  }
  record = Sequence{};
  if (in.peek() != EOF) {
    readFasta(record, alphabet, in);
    // Text after "##FASTA" without any header line holds no record.
    const bool found = !in.eof() || !record.name->empty() || record.hasCodes() ||
                       !record.comment->empty();
    if (found) {
      record.name = percentDecoded(*record.name);
      if (record.comment->empty()) record.comment.reset();  // the header held the name alone
      attachFeatures(record, input.annotation);
      return true;
    }
    record = Sequence{};
  }
  reportUnattachedFeatures(input.annotation);
  // Once reported, the same lines are not counted again.
  for (Gff3Seqid& entry : input.annotation.seqids) entry.attached = true;
  return false;
}

void readGff3(SequenceSet& set, const Alphabet& alphabet, FeatureKeyTable& keys, CharReader& in,
              std::string_view fileName) {
  Gff3Input input;
  input.fileName = std::string(fileName);
  Sequence record;
  while (readGff3(record, alphabet, keys, in, input)) set.sequences.push_back(std::move(record));
}

// ---------------------------------------------------------------- writing

namespace {

// The qualifier text of the GenBank feature table back into tags and values:
// a line that begins with '/' starts a qualifier; a quoted value runs to its
// closing quote (a doubled quote inside is one quote) over as many lines as
// it takes, the line ends kept; an unquoted value takes the lines after it
// that do not begin with '/'.
std::vector<Qualifier> parseQualifierText(std::string_view text) {
  std::vector<Qualifier> qualifiers;
  bool inQuote = false;
  // Appends the quoted text from `rest` to the value; true when it closed.
  auto takeQuoted = [&](std::string_view rest) {
    std::string& value = *qualifiers.back().value;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != '"') {
        value.push_back(rest[i]);
      } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
        value.push_back('"');
        ++i;
      } else {
        return true;
      }
    }
    return false;
  };
  for (std::string_view line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (inQuote) {
      qualifiers.back().value->push_back('\n');
      inQuote = !takeQuoted(line);
      continue;
    }
    if (line.empty() || line[0] != '/') {
      if (!qualifiers.empty() && qualifiers.back().value) {
        qualifiers.back().value->push_back('\n');
        qualifiers.back().value->append(line);
      }
      continue;
    }
    line.remove_prefix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      qualifiers.push_back({std::string(line), std::nullopt});
      continue;
    }
    qualifiers.push_back({std::string(line.substr(0, equals)), std::string()});
    std::string_view rest = line.substr(equals + 1);
    if (!rest.empty() && rest[0] == '"') {
      inQuote = !takeQuoted(rest.substr(1));
    } else {
      qualifiers.back().value->append(rest);
    }
  }
  return qualifiers;
}

// `base`, or when it is taken, base_2, base_3, ... the first that is free;
// the name returned is marked as taken.
std::string uniqueName(std::unordered_set<std::string>& used,
                       std::unordered_map<std::string, std::uint64_t>& suffixes, const std::string& base) {
  if (used.insert(base).second) return base;
  std::uint64_t& n = suffixes.try_emplace(base, 2).first->second;
  for (;; ++n) {
    std::string candidate = base + "_" + std::to_string(n);
    if (used.insert(candidate).second) return candidate;
  }
}

bool isNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "target_id start end [strand]", as the Target attribute must read.
bool isTarget(std::string_view value) {
  std::vector<std::string_view> fields = split(value, ' ');
  if (fields.size() != 3 && fields.size() != 4) return false;
  if (fields[0].empty() || !isNumber(fields[1]) || !isNumber(fields[2])) return false;
  return fields.size() == 3 || fields[3] == "+" || fields[3] == "-";
}

// The tag a qualifier is written under. Tags that begin with an upper-case
// letter are reserved by GFF3: the reserved ones are kept where their values
// fit them, every other one is written with a lower-case first letter.
std::string attributeTag(const std::string& tag, const std::vector<std::string>& values) {
  static constexpr std::string_view kReserved[] = {"Name", "Alias", "Note", "Dbxref",
                                                   "Ontology_term", "Parent", "Derives_from"};
  if (tag.empty() || tag[0] < 'A' || tag[0] > 'Z' || listed(kReserved, tag)) return tag;
  bool fits = false;
  if (tag == "Is_circular") {
    fits = std::all_of(values.begin(), values.end(), [](const std::string& v) { return v == "true"; });
  } else if (tag == "Target") {
    fits = std::all_of(values.begin(), values.end(), [](const std::string& v) { return isTarget(v); });
  }
  if (fits) return tag;
  std::string lowered = tag;
  lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
  return lowered;
}

struct OutFeature {
  const Feature* feature = nullptr;
  std::vector<Segment> segments;  // clipped to the piece, in listed order
  std::vector<Qualifier> qualifiers;
  std::optional<std::string> originalId;
  std::string id;  // as written; empty: none
};

// The segment order along the strand of transcription.
std::vector<std::size_t> transcriptionOrder(const OutFeature& f) {
  std::vector<std::size_t> order(f.segments.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // complement(join(a,b)) is transcribed from b to a.
  const bool reverse = f.feature->strand == 1 && !f.feature->mixedStrands;
  if (reverse) std::reverse(order.begin(), order.end());
  return order;
}

// Phases of the segments of a CDS, by segment index.
std::vector<int> cdsPhases(const OutFeature& f) {
  int first = 0;
  if (const std::string* codonStart = firstValue(f.qualifiers, "codon_start")) {
    if (*codonStart == "2") first = 1;
    if (*codonStart == "3") first = 2;
  }
  std::vector<int> phases(f.segments.size(), 0);
  std::uint64_t before = 0;  // positions of the segments before, along the strand
  for (std::size_t i : transcriptionOrder(f)) {
    const std::uint64_t into = (before + 3 - static_cast<std::uint64_t>(first) % 3) % 3;
    phases[i] = static_cast<int>((3 - into) % 3);
    before += std::uint64_t{f.segments[i].end} - f.segments[i].start + 1;
  }
  return phases;
}

std::string attributesOf(const OutFeature& f, const std::unordered_map<std::string, std::string>& ids) {
  std::string text;
  auto add = [&](const std::string& tag, const std::vector<std::string>& values) {
    if (!text.empty()) text.push_back(';');
    appendEscaped(text, tag, Escape::attribute);
    text.push_back('=');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text.push_back(',');
      appendEscaped(text, values[i], Escape::attribute);
    }
  };
  if (!f.id.empty()) add("ID", {f.id});

  // Qualifiers of one tag become one attribute with several values, at the
  // place of the first.
  std::vector<std::string> tags;
  std::unordered_map<std::string, std::vector<std::string>> values;
  for (const Qualifier& q : f.qualifiers) {
    if (q.tag.empty() || q.tag == "ID") continue;
    std::string value = q.value ? *q.value : std::string("true");
    if (q.tag == "Parent" || q.tag == "Derives_from") {
      // Only references to features of this piece stay, under their written IDs.
      auto target = ids.find(value);
      if (target == ids.end() || target->second == f.id) continue;
      value = target->second;
    }
    if (value.empty()) continue;
    auto [at, added] = values.try_emplace(q.tag);
    if (added) tags.push_back(q.tag);
    at->second.push_back(std::move(value));
  }
  std::unordered_map<std::string, std::size_t> written;  // tag as written -> tags index
  std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
  for (const std::string& tag : tags) {
    std::vector<std::string>& list = values[tag];
    std::string name = attributeTag(tag, list);
    auto [at, added] = written.try_emplace(name, attributes.size());
    if (added) {
      attributes.emplace_back(std::move(name), std::move(list));
    } else {
      std::vector<std::string>& into = attributes[at->second].second;
      into.insert(into.end(), list.begin(), list.end());
    }
  }
  for (const auto& [tag, list] : attributes) add(tag, list);
  return text.empty() ? std::string(".") : text;
}

}  // namespace

void writeGff3(const Sequence& piece, Gff3Output& output) {
  const std::string symbols = symbolsOf(piece);
  const std::uint64_t length = symbols.size();

  const std::string name = uniqueName(output.seqids, output.suffixes,
                                      piece.name && !piece.name->empty() ? *piece.name : "unnamed");
  std::string seqid;
  appendEscaped(seqid, name, Escape::seqid);

  if (length > 0) {
    output.regions += "##sequence-region ";
    output.regions += seqid;
    output.regions += " 1 ";
    output.regions += std::to_string(length);
    output.regions += '\n';
  }
  output.sequences += '>';
  output.sequences += seqid;
  const std::size_t width = output.width == 0 ? 60 : output.width;
  for (std::size_t at = 0; at < symbols.size(); at += width) {
    output.sequences += '\n';
    output.sequences.append(symbols, at, width);
  }
  output.sequences += '\n';

  // A circular record says so on a region line over its whole length.
  if (piece.topology == Topology::circular && length > 0) {
    output.featureLines += seqid;
    output.featureLines += "\tseqcut\tregion\t1\t";
    output.featureLines += std::to_string(length);
    output.featureLines += "\t.\t+\t.\tIs_circular=true\n";
  }

  if (!piece.features) return;
  std::vector<OutFeature> features;
  for (const Feature& feature : piece.features->items) {
    OutFeature f;
    f.feature = &feature;
    for (Segment segment : feature.segments) {
      if (segment.start > segment.end || segment.start >= length) continue;
      segment.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(segment.end, length - 1));
      f.segments.push_back(segment);
    }
    if (f.segments.empty()) continue;
    if (feature.qualifiers) f.qualifiers = parseQualifierText(*feature.qualifiers);
    if (const std::string* id = firstValue(f.qualifiers, "ID"); id != nullptr && !id->empty())
      f.originalId = *id;
    features.push_back(std::move(f));
  }

  // IDs: the features' own first, unique within the file; then one for every
  // feature of several segments that has none, so its lines stay one feature.
  std::unordered_map<std::string, std::string> ids;  // ID in the piece -> as written
  for (OutFeature& f : features) {
    if (!f.originalId) continue;
    f.id = uniqueName(output.ids, output.suffixes, *f.originalId);
    ids.try_emplace(*f.originalId, f.id);
  }
  for (OutFeature& f : features) {
    if (f.originalId || f.segments.size() < 2) continue;
    const char* key = keyName(*f.feature);
    f.id = uniqueName(output.ids, output.suffixes,
                      std::string(key != nullptr && *key != '\0' ? key : "feature") + "_" +
                          std::to_string(++output.generatedIds));
  }

  std::string& lines = output.featureLines;
  for (const OutFeature& f : features) {
    const char* key = keyName(*f.feature);
    const std::string type = key != nullptr && *key != '\0' ? key : "misc_feature";
    const bool cds = type == "CDS";
    const std::vector<int> phases = cds ? cdsPhases(f) : std::vector<int>();
    const std::string attributes = attributesOf(f, ids);
    for (std::size_t i = 0; i < f.segments.size(); ++i) {
      const Segment& segment = f.segments[i];
      const std::uint16_t strand = f.feature->mixedStrands ? segment.strand : f.feature->strand;
      lines += seqid;
      lines += "\tseqcut\t";
      appendEscaped(lines, type, Escape::column);
      lines += '\t';
      lines += std::to_string(std::uint64_t{segment.start} + 1);
      lines += '\t';
      lines += std::to_string(std::uint64_t{segment.end} + 1);
      lines += "\t.\t";
      lines += strand == 1 ? '-' : '+';
      lines += '\t';
      lines += cds ? static_cast<char>('0' + phases[i]) : '.';
      lines += '\t';
      // A partial end ('<' or '>' in the location) is a range whose outer
      // end is unknown.
      std::string partial;
      if (segment.startPartial) partial += "start_range=.," + std::to_string(std::uint64_t{segment.start} + 1);
      if (segment.endPartial) {
        if (!partial.empty()) partial += ';';
        partial += "end_range=" + std::to_string(std::uint64_t{segment.end} + 1) + ",.";
      }
      if (partial.empty()) {
        lines += attributes;
      } else if (attributes == ".") {
        lines += partial;
      } else {
        lines += attributes;
        lines += ';';
        lines += partial;
      }
      lines += '\n';
    }
  }
}

void finishGff3(Gff3Output& output, CharWriter& out) {
  out.write("##gff-version 3\n");
  out.write(output.regions);
  out.write(output.featureLines);
  out.write("##FASTA\n");
  out.write(output.sequences);
  const std::uint16_t width = output.width;
  output = Gff3Output{};
  output.width = width;
}

void writeGff3(const SequenceSet& set, CharWriter& out, std::uint16_t width) {
  Gff3Output output;
  output.width = width;
  for (const Sequence& piece : set.sequences) writeGff3(piece, output);
  finishGff3(output, out);
}
