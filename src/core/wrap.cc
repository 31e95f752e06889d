/*
 * Breaks symbols, free text, names and headers into lines, or cuts them to a width, copying most
 * of the text to a CharWriter in runs. writeHashComment is writeIndentedText with a fixed indent,
 * and writeHeader is writeCutHeader with a limit too large to reach. writeNameWordByRuns and
 * appendNameWord both go through spellNameWord, which takes its output as a callable, so a writer
 * and a string get the same word. The count it returns tells writeCutHeader how much of the width
 * is left for the comment.
 */
#include "core/wrap.h"

#include <cstring>
#include <limits>

#include "core/text.h"

namespace {

constexpr bool endsRun(char c) { return c == '\r' || c == '\n'; }

// Hands the name-as-one-word spelling of `name` to emit(data, n) in runs, at
// most `most` characters; returns how many.
template <class Emit>
std::size_t spellNameWord(std::string_view name, std::size_t most, Emit emit) {
  std::size_t written = 0;
  const char* p = name.data();
  const char* const end = p + name.size();
  while (p < end && written < most) {
    const char c = *p;
    if (isWhite(c)) {
      if (c != '\r') {
        emit("_", 1);
        ++written;
      }
      ++p;
      continue;
    }
    // A run may pass neither the end of the name nor the characters still allowed: with most 3, "a
    // bcd" emits 'a', '_' and then only 'b'.
    const char* const limit = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), most - written);
    const char* stop = p + 1;
    while (stop < limit && !isWhite(*stop)) ++stop;
    emit(p, static_cast<std::size_t>(stop - p));
    written += static_cast<std::size_t>(stop - p);
    p = stop;
  }
  return written;
}

}  // namespace

void writeWrappedCodes(CharWriter& out, const Alphabet& alphabet, const std::uint8_t* codes,
                       std::uint32_t length, std::uint32_t width) {
  const std::size_t w = width == 0 ? 1 : width;
  // The LF and its line are asked for in one room() call below, so both must fit in kRoom
  // together.
  if (w + 1 > CharWriter::kRoom) {
    // Lines longer than the writer's room (one line per sequence among
    // them) go out in pieces of that room.
    for (std::size_t k = 0; k < length;) {
      const std::size_t lineEnd = k + std::min<std::size_t>(length - k, w);
      out.put('\n');
      while (k < lineEnd) {
        const std::size_t n = std::min<std::size_t>(lineEnd - k, CharWriter::kRoom);
        spellCodes(alphabet, codes + k, n, out.room(n));
        out.commit(n);
        k += n;
      }
    }
    return;
  }
  for (std::size_t k = 0; k < length;) {
    std::size_t n = std::min<std::size_t>(length - k, w);
    char* line = out.room(n + 1);
    line[0] = '\n';
    spellCodes(alphabet, codes + k, n, line + 1);
    out.commit(n + 1);
    k += n;
  }
}

void writeIndentedText(CharWriter& out, std::string_view text, std::string_view indent, std::size_t room,
                       FullLine full) {
  if (room == 0) room = 1;
  std::size_t count = 0;
  auto newLine = [&] {
    out.put('\n');
    out.write(indent);
    count = 0;
  };
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (*p == '\r') {
      ++p;
      continue;
    }
    if (*p == '\n') {
      newLine();
      ++p;
      continue;
    }
    if (count == room) newLine();  // only when a full line waits for more
    // count is below room here, so the run holds at least one character and the loop moves on.
    const char* const limit = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), room - count);
    const char* stop = p + 1;
    while (stop < limit && !endsRun(*stop)) ++stop;
    out.write(p, static_cast<std::size_t>(stop - p));
    count += static_cast<std::size_t>(stop - p);
    p = stop;
    if (full == FullLine::endsAtOnce && count == room) newLine();
  }
}

void writeHashComment(CharWriter& out, std::string_view comment, std::size_t width) {
  // Widths up to 3 give one character, which also keeps width - 2 from wrapping round at 0 and 1;
  // width 6 leaves 4.
  writeIndentedText(out, comment, "# ", width > 3 ? width - 2 : 1, FullLine::endsAtOnce);
}

void writeWordWrapped(CharWriter& out, std::string_view text, std::string_view lead, std::size_t room) {
  if (room == 0) room = 1;
  std::string_view bareLead = lead;
  while (!bareLead.empty() && bareLead.back() == ' ') bareLead.remove_suffix(1);
  auto emit = [&](std::string_view part) {
    if (part.empty()) {
      out.write(bareLead);
    } else {
      out.write(lead);
      out.write(part);
    }
    out.put('\n');
  };
  std::string line;
  auto flushLine = [&] {
    std::string_view rest = line;
    while (rest.size() > room) {
      // One character past room is searched, since a blank there still leaves a piece that fits:
      // in "abcdefghij klm" with room 10, the blank at position 10 ends a piece of ten. room + 1
      // can't overflow, as rest is longer than room.
      const std::size_t blank = rest.substr(0, room + 1).rfind(' ');
      // A break at a blank in front would emit an empty piece, so the text is cut at room instead.
      if (blank == std::string_view::npos || blank == 0) {
        emit(rest.substr(0, room));
        rest.remove_prefix(room);
      } else {
        emit(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
      }
    }
    emit(rest);
    line.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      flushLine();
    } else {
      line.push_back(c);
    }
  }
  flushLine();
}

std::size_t writeNameWordByRuns(CharWriter& out, std::string_view name, std::size_t most) {
  return spellNameWord(name, most, [&](const char* data, std::size_t n) { out.write(data, n); });
}

void appendNameWord(std::string& to, std::string_view name) {
  spellNameWord(name, std::string_view::npos, [&](const char* data, std::size_t n) { to.append(data, n); });
}

void writeCutHeader(CharWriter& out, char mark, const std::optional<std::string>& name,
                    const std::optional<std::string>& comment, std::size_t width) {
  // The mark is written whatever the width, so a limit of at least 1 keeps limit - written from
  // going below 0.
  const std::size_t limit = width == 0 ? 1 : width;
  out.put(mark);
  std::size_t written = 1;
  if (name) written += writeNameWord(out, *name, limit - written);
  if (comment && written < limit) {
    out.put(' ');
    ++written;
    // In runs between the LFs, which are written as blanks.
    const char* p = comment->data();
    // One comment byte gives one output character, so limiting the bytes limits the line.
    std::size_t n = std::min(comment->size(), limit - written);
    while (n != 0) {
      const void* lf = std::memchr(p, '\n', n);
      const std::size_t run = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
      out.write(p, run);
      if (lf == nullptr) break;
      out.put(' ');
      p += run + 1;
      n -= run + 1;
    }
  }
}

void writeHeader(CharWriter& out, char mark, const std::optional<std::string>& name,
                 const std::optional<std::string>& comment) {
  writeCutHeader(out, mark, name, comment, std::numeric_limits<std::size_t>::max());
}
