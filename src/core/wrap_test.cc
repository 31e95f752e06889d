/*
 * Runs the line layout functions, mostly from tables of input, settings and expected bytes, and
 * compares the whole text of a CharWriter made fresh for the case. The description goes into a
 * failed check, which tells the rows of a table apart. Expected strings for writeIndentedText and
 * writeHashComment begin without an indent, since the first one is left to the caller. The longest
 * inputs take the code through buffer flushes and through lines written in pieces.
 */
#include "core/wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "core/test_support.h"

namespace {

TEST(Wrap, WrappedCharacters) {
  // A line has its LF in front and none behind: six characters at width 5 give an LF, five
  // characters, an LF and the last one.
  const struct {
    const char* description;
    std::string text;
    std::uint16_t width;
    std::string expected;
  } cases[] = {
      {"empty text writes nothing", "", 5, ""},
      {"width 0 is taken as 1", "abc", 0, "\na\nb\nc"},
      {"width 1", "abc", 1, "\na\nb\nc"},
      {"text exactly the width", "abcde", 5, "\nabcde"},
      {"one more than the width", "abcdef", 5, "\nabcde\nf"},
      {"width above the text", "ab", 60, "\nab"},
  };
  for (const auto& c : cases) {
    CharWriter out;
    writeWrapped(out, static_cast<std::uint32_t>(c.text.size()), c.width,
                 [&](std::uint32_t k) { return c.text[k]; });
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

// Longer than the local buffer, so the lines run across its flushes.
TEST(Wrap, WrappedCharactersPastTheBuffer) {
  // A line takes 8 bytes with its LF, so 1024 of them fill the 8192-byte buffer exactly. The 22858
  // bytes of output go out as two full buffers and a last write of 6474.
  std::string text(20000, 'a');
  // The letters repeat only after 26, so a symbol lost or written twice at a flush shifts the rest
  // and shows in the comparison.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string expected;
  // substr stops at the end of the text, so the last of the 2858 lines holds the single symbol
  // left after 2857 lines of 7.
  for (std::size_t i = 0; i < text.size(); i += 7) expected += "\n" + text.substr(i, 7);
  CharWriter out;
  writeWrapped(out, static_cast<std::uint32_t>(text.size()), 7, [&](std::uint32_t k) { return text[k]; });
  EXPECT_EQ(out.text(), expected);
}

TEST(Wrap, WrappedCodes) {
  const Alphabet dna = alphabetNamed("dna2");
  // The width alone picks the path, not the number of codes, so five symbols at width 40000 still
  // take the one for long lines. 70001 symbols at 35000 must give two full lines and one symbol,
  // with no LF between the pieces of a line.
  const struct {
    const char* description;
    std::string symbols;
    std::uint32_t width;
    std::string expected;
  } cases[] = {
      {"no codes write nothing", "", 3, ""},
      {"width 0 is taken as 1", "ACG", 0, "\nA\nC\nG"},
      {"width 1", "AC", 1, "\nA\nC"},
      {"codes exactly the width", "ACGT", 4, "\nACGT"},
      {"a short last line", "ACGTA", 4, "\nACGT\nA"},
      {"a line wider than the writer's room", "ACGTA", 40000, "\nACGTA"},
      {"one line", "ACGTA", kOneLine, "\nACGTA"},
      {"one line longer than the writer's room", std::string(70000, 'G'), kOneLine, "\n" + std::string(70000, 'G')},
      {"lines longer than the writer's room", std::string(70001, 'T'), 35000,
       "\n" + std::string(35000, 'T') + "\n" + std::string(35000, 'T') + "\nT"},
  };
  for (const auto& c : cases) {
    const Sequence record = makeRecord(dna, "r", c.symbols);
    CharWriter out;
    writeWrappedCodes(out, dna, record.codes.data(), record.length, c.width);
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

TEST(Wrap, IndentedText) {
  // The '>' indent doesn't count toward room. In "ab\rc" with room 2 the line is full after 'b',
  // the CR is passed over, and only 'c' starts a new line. "abc\nd" tells the two FullLine values
  // apart: with endsAtOnce the full line and the LF each start a line, with endsWhenMore only the
  // LF does.
  const struct {
    const char* description;
    std::string text;
    std::size_t room;
    FullLine full;
    std::string expected;
  } cases[] = {
      {"empty text", "", 3, FullLine::endsAtOnce, ""},
      {"shorter than the room", "ab", 3, FullLine::endsAtOnce, "ab"},
      {"exactly the room, ended at once", "abc", 3, FullLine::endsAtOnce, "abc\n>"},
      {"exactly the room, ended when more comes", "abc", 3, FullLine::endsWhenMore, "abc"},
      {"longer than the room", "abcdefg", 3, FullLine::endsAtOnce, "abc\n>def\n>g"},
      {"longer, ended when more comes", "abcdefg", 3, FullLine::endsWhenMore, "abc\n>def\n>g"},
      {"a word longer than the room is cut", "ab abcdefgh", 4, FullLine::endsAtOnce, "ab a\n>bcde\n>fgh"},
      {"room 0 is taken as 1", "ab", 0, FullLine::endsWhenMore, "a\n>b"},
      {"room 1", "ab", 1, FullLine::endsAtOnce, "a\n>b\n>"},
      {"LF ends a line and starts the count again", "ab\ncde", 3, FullLine::endsAtOnce, "ab\n>cde\n>"},
      {"LF after a full line, ended at once: an empty line", "abc\nd", 3, FullLine::endsAtOnce,
       "abc\n>\n>d"},
      {"LF after a full line, ended when more comes", "abc\nd", 3, FullLine::endsWhenMore, "abc\n>d"},
      {"CRs are left out and do not count", "a\rb\r\nc\rd", 2, FullLine::endsWhenMore, "ab\n>cd"},
      {"a CR between a full line and more", "ab\rc", 2, FullLine::endsWhenMore, "ab\n>c"},
      {"only CRs", "\r\r", 2, FullLine::endsAtOnce, ""},
  };
  for (const auto& c : cases) {
    CharWriter out;
    writeIndentedText(out, c.text, ">", c.room, c.full);
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

TEST(Wrap, HashComment) {
  // Width 6 leaves 4 characters after "# ", so "abcde" breaks before 'e'. Filling the last line
  // exactly still starts a new one, which is why "abcd" ends in a bare "# ".
  const struct {
    const char* description;
    std::string comment;
    std::size_t width;
    std::string expected;
  } cases[] = {
      {"empty comment", "", 10, ""},
      {"fits", "abc", 10, "abc"},
      {"the \"# \" counts in the width", "abcde", 6, "abcd\n# e"},
      {"a line that fills the width ends at once", "abcd", 6, "abcd\n# "},
      {"width 0 keeps one character a line", "ab", 0, "a\n# b\n# "},
      {"width 2 keeps one character a line", "ab", 2, "a\n# b\n# "},
      {"width 3 keeps one character a line", "ab", 3, "a\n# b\n# "},
      {"width 4 keeps two", "abc", 4, "ab\n# c"},
      {"own lines stay lines, CRs left out", "ab\r\ncd", 10, "ab\n# cd"},
  };
  for (const auto& c : cases) {
    CharWriter out;
    writeHashComment(out, c.comment, c.width);
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

TEST(Wrap, WordWrapped) {
  // " abcdefghijk" has its only blank at position 0, so its first ten characters are cut off,
  // blank included, and "jk" is left. "a b" with room 1 finds its blank at position 1, just past
  // the room, and drops it.
  const struct {
    const char* description;
    std::string text;
    std::size_t room;
    std::string expected;
  } cases[] = {
      {"empty text: the lead alone", "", 10, "DE\n"},
      {"fits", "one two", 10, "DE   one two\n"},
      {"exactly the room", "one two ab", 10, "DE   one two ab\n"},
      {"broken at the last blank that fits", "one two three", 10, "DE   one two\nDE   three\n"},
      {"a blank just past the room", "abcdefghij klm", 10, "DE   abcdefghij\nDE   klm\n"},
      {"a word longer than the room is cut", "abcdefghijklm no", 10, "DE   abcdefghij\nDE   klm no\n"},
      {"a blank only at the start does not break", " abcdefghijk", 10, "DE    abcdefghi\nDE   jk\n"},
      {"each line of the text is a line", "ab\ncd", 10, "DE   ab\nDE   cd\n"},
      {"an empty line of the text", "ab\n\ncd", 10, "DE   ab\nDE\nDE   cd\n"},
      {"a last LF gives an empty last line", "ab\n", 10, "DE   ab\nDE\n"},
      {"CRs are left out", "a\rb\r\nc", 10, "DE   ab\nDE   c\n"},
      {"room 0 is taken as 1", "ab", 0, "DE   a\nDE   b\n"},
      {"room 1 drops the blanks it breaks at", "a b", 1, "DE   a\nDE   b\n"},
  };
  for (const auto& c : cases) {
    CharWriter out;
    writeWordWrapped(out, c.text, "DE   ", c.room);
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

TEST(Wrap, NameWord) {
  constexpr std::size_t kAll = std::string_view::npos;
  // The long names put the first byte to change at position 16 or later: the blank at 16, the CR
  // at 24. "abc" with most 3 is still copied whole, while "abcdef" is too long for that and goes
  // by runs.
  const struct {
    const char* description;
    std::string name;
    std::size_t most;
    std::string expected;
  } cases[] = {
      {"empty name", "", kAll, ""},
      {"a plain name as it is", "chr1", kAll, "chr1"},
      {"blanks, TABs and LFs become '_'", "a b\tc\nd", kAll, "a_b_c_d"},
      {"CRs are left out", "a\r b\r", kAll, "a_b"},
      {"cut to the most", "abcdef", 3, "abc"},
      {"a '_' counts", "a bcd", 3, "a_b"},
      {"a CR does not count", "a\rbcd", 2, "ab"},
      {"most 0", "abc", 0, ""},
      {"bytes above 127 as they are", "\xc3\xa9 x", kAll, "\xc3\xa9_x"},
      {"a plain name exactly the most", "abc", 3, "abc"},
      {"a plain name past 16 bytes as it is", "read0000001_lane2_tile1102", kAll, "read0000001_lane2_tile1102"},
      {"a blank past 16 bytes", "read0000001lane2 tile1102", kAll, "read0000001lane2_tile1102"},
      {"a CR past 16 bytes", "read0000001lane2tile1102\r", kAll, "read0000001lane2tile1102"},
  };
  for (const auto& c : cases) {
    CharWriter out;
    // writeCutHeader counts on the returned number being what was written, not the length of the
    // name: "a\r b\r" has five bytes and returns 3.
    EXPECT_EQ(writeNameWord(out, c.name, c.most), c.expected.size()) << c.description;
    EXPECT_EQ(out.text(), c.expected) << c.description;
    // appendNameWord takes no limit, so only the uncut rows apply to it.
    if (c.most != kAll) continue;
    std::string appended = "x";
    appendNameWord(appended, c.name);
    EXPECT_EQ(appended, "x" + c.expected) << c.description;
  }
}

TEST(Wrap, CutHeader) {
  // The mark counts: at width 7, ">abc" takes 4 and the blank 1, which leaves two characters of
  // "cdef". At width 5 the blank uses the last place. A missing comment differs from an empty one,
  // as only the empty one gets the blank.
  const struct {
    const char* description;
    std::optional<std::string> name;
    std::optional<std::string> comment;
    std::size_t width;
    std::string expected;
  } cases[] = {
      {"name and comment", "seq 1", "a comment", 80, ">seq_1 a comment"},
      {"no name, a comment", std::nullopt, "c", 80, "> c"},
      {"an empty name and comment keep the blank", "", "", 80, "> "},
      {"a name only", "n", std::nullopt, 80, ">n"},
      {"width 0 is taken as 1", "n", "c", 0, ">"},
      {"width 1: the mark alone", "n", "c", 1, ">"},
      {"width 2: the mark and a name character", "name", "c", 2, ">n"},
      {"the name fills the width: no blank", "abc", "c", 4, ">abc"},
      {"room for the blank only", "abc", "c", 5, ">abc "},
      {"exactly the width", "abc", "cd", 7, ">abc cd"},
      {"the comment is cut", "abc", "cdef", 7, ">abc cd"},
      {"LFs of the comment become blanks, CRs stay", "n", "a\nb\rc", 80, ">n a b\rc"},
      {"CRs of the name do not count", "a\rb", std::nullopt, 3, ">ab"},
  };
  for (const auto& c : cases) {
    CharWriter out;
    writeCutHeader(out, '>', c.name, c.comment, c.width);
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

TEST(Wrap, WholeHeader) {
  // The long row gives 202 characters: the mark, 100 of name, a blank and 100 of comment.
  const struct {
    const char* description;
    std::optional<std::string> name;
    std::optional<std::string> comment;
    std::string expected;
  } cases[] = {
      {"a name only", "x", std::nullopt, ">x"},
      {"an empty comment keeps its blank", "x", "", ">x "},
      {"long: never cut", std::string(100, 'n'), std::string(100, 'c'),
       ">" + std::string(100, 'n') + " " + std::string(100, 'c')},
      {"blanks of the name as '_', LFs of the comment as blanks", "a b", "c\nd", ">a_b c d"},
  };
  for (const auto& c : cases) {
    CharWriter out;
    writeHeader(out, '>', c.name, c.comment);
    EXPECT_EQ(out.text(), c.expected) << c.description;
  }
}

}  // namespace
