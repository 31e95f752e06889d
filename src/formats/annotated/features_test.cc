#include "formats/annotated/features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/annotated/feature_keys.h"
#include "formats/annotated/test_support.h"

namespace {

constexpr std::uint32_t kWrappedZero = 4294967295u;  // a 0 in the file, less 1

// Strand, then each segment as start-end (0-based), '<' before a partial
// start, '>' before a partial end, and for a feature of mixed strands ('~')
// 'c' after each complement segment.
std::string describeLocation(const Feature& feature) {
  std::string text = feature.mixedStrands ? "~" : feature.strand != 0 ? "-" : "+";
  for (const Segment& s : feature.segments) {
    text += " ";
    if (s.startPartial) text += "<";
    text += std::to_string(s.start) + "-";
    if (s.endPartial) text += ">";
    text += std::to_string(s.end);
    if (feature.mixedStrands && s.strand != 0) text += "c";
    // Outside a mixed feature every segment carries the feature's strand.
    if (!feature.mixedStrands && s.strand != feature.strand) text += "!";
  }
  return text;
}

TEST(ScanLocation, LocationForms) {
  const std::string wrapped = std::to_string(kWrappedZero);
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"467", "+ 466-466"},
      {"340..565", "+ 339-564"},
      {"<345..>500", "+ <344->499"},
      {"complement(<345..500)", "- <344-499"},
      {"<5", "+ <4-4"},
      {">5", "+ 4->4"},
      {"1..<5", "+ 0-4"},  // a '<' before an end says nothing about the end
      {"102.110", "+ 101-109"},
      {"complement(34..126)", "- 33-125"},
      {"join(12..78,134..202)", "+ 11-77 133-201"},
      {"order(12..78,134..202)", "+ 11-77 133-201"},
      {"complement(join(269..457,491..516))", "- 268-456 490-515"},
      // Each part in its own complement(): the reverse complement of the join of the parts
      // from the last to the first.
      {"join(complement(491..516),complement(269..457))", "- 268-456 490-515"},
      {"order(complement(1..2),complement(5..6),complement(3..4))", "- 2-3 4-5 0-1"},
      {"complement(join(97999..98793,69611..69724))", "- 97998-98792 69610-69723"},
      {"join(1..5,10..20,3..4)", "+ 0-4 9-19 2-3"},
      {"12^13", "+ 11-12"},            // a site: the two positions around it
      {"5933^5934", "+ 5932-5933"},
      {"join(3..8,Z12.1:4..6)", "+ 2-7"},  // another entry's segment is left out
      {"join(Z12:4..6,3..8)", "+ 2-7"},
      {"J00194.1:100..202", "+"},
      {"complement(join(AB7:1..9,4..6))", "- 3-5"},
      {"join(complement(69611..69724),139856..140087,140625..140650)",
       "~ 69610-69723c 139855-140086 140624-140649"},
      {"join(1..3,complement(join(7..9,12..14)))", "~ 0-2 6-8c 11-13c"},
      {"complement(join(1..3,complement(5..6)))", "~ 0-2c 4-5"},
      {"join(complement(<1..3),5..>6)", "~ <0-2c 4->5"},
      {"join(complement(1..3),J01:5..9)", "- 0-2"},  // what is left has one strand
      {"complement(complement(1..3))", "- 0-2"},    // one strand: as any 'c' says
      {"join(1..5,)", "+ 0-4"},                     // a trailing comma adds nothing
      {"join(1..5,\r\n 8..9)", "+ 0-4 7-8"},        // line ends and blanks are ignored
      {"5..0", "+ 4-4"},                            // an end of 0 is no end
      {"0..5,7", "+ " + wrapped + "-4 6-6"},        // 0 wraps when it is not the last start
      {"", "+"},
      {"join(,)", "+ " + wrapped + "-" + wrapped},  // only the last empty segment goes
      {"0", "+"},
      {"complement(..9)", "-"},
      {"4294967295", "+ 4294967294-4294967294"},  // the last position of the longest record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Feature feature;
    feature.strand = 1;
    feature.segments = {{1, 1}};
    scanLocation(c.text, feature);
    EXPECT_EQ(describeLocation(feature), c.expected);
  }
}

TEST(ScanLocation, PositionsPastTheLongestRecordAreTold) {
  const struct {
    const char* text;
    bool tooLarge;
  } cases[] = {{"4294967295", false},
               {"4294967296", true},
               {"4294967297..4294967308", true},
               {"join(1..2,3..99999999999999999999999)", true},
               {"complement(4294967295)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Feature feature;
    EXPECT_EQ(scanLocation(c.text, feature).positionTooLarge, c.tooLarge);
  }
}

TEST(ScanLocation, NamesTheOtherEntries) {
  Feature feature;
  EXPECT_EQ(scanLocation("join(Z12.1:1..2,3..4,Z12.1:5,AB1:7..8)", feature).otherEntries,
            (std::vector<std::string>{"Z12.1", "AB1"}));
  EXPECT_TRUE(scanLocation("join(1..2,complement(3..4))", feature).otherEntries.empty());
}

TEST(ScanLocation, PiecesFedOneAfterAnotherReadAsOneText) {
  LocationScanner scanner;
  scanner.feed("join(12..7");
  scanner.feed("8,134");
  scanner.feed("..202)");
  Feature feature;
  scanner.finish(feature);
  EXPECT_EQ(describeLocation(feature), "+ 11-77 133-201");
  // finish() leaves the scanner ready for the next location.
  scanner.feed("complement(3)");
  scanner.finish(feature);
  EXPECT_EQ(describeLocation(feature), "- 2-2");
}

TEST(WriteFeatureEntry, LocationsReadBackAsWritten) {
  FeatureKeyTable table;
  setUpFeatureKeys(table, "gb");
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"<345..>500", "<345..>500"},
      {"complement(<1..>200)", "complement(<1..>200)"},
      {"join(<1..50,60..>90)", "join(<1..50,60..>90)"},
      {"<5", "<5..5"},
      {"join(complement(611..724),856..1087,1625..1650)", "join(complement(611..724),856..1087,1625..1650)"},
      {"join(1..3,complement(join(7..9,12..14)))", "join(1..3,complement(7..9),complement(12..14))"},
      {"join(complement(<1..3),5..>6)", "join(complement(<1..3),5..>6)"},
      {"12^13", "12..13"},
      {"join(3..8,Z12.1:4..6)", "3..8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Feature feature;
    feature.keyTable = &table;
    feature.key = 5;
    scanLocation(c.text, feature);
    CharWriter out;
    writeFeatureEntry(feature, out);
    EXPECT_EQ(out.text(), "     CDS             " + std::string(c.written) + "\n");
    // And the written location scans to the same segments.
    Feature again;
    scanLocation(c.written, again);
    EXPECT_EQ(again.segments, feature.segments);
    EXPECT_EQ(again.mixedStrands, feature.mixedStrands);
    EXPECT_EQ(again.strand, feature.strand);
  }
}

TEST(WriteFeatureEntry, MixedStrandJoinWrapsBeforeColumn80) {
  FeatureKeyTable table;
  setUpFeatureKeys(table, "gb");
  Feature feature;
  feature.keyTable = &table;
  feature.key = 5;
  std::string location = "join(";
  for (int i = 0; i < 8; ++i) {
    if (i > 0) location += ",";
    const std::string range = std::to_string(100000 + i * 1000) + ".." + std::to_string(100500 + i * 1000);
    location += i % 2 == 0 ? "complement(" + range + ")" : range;
  }
  location += ")";
  scanLocation(location, feature);
  ASSERT_TRUE(feature.mixedStrands);
  CharWriter out;
  writeFeatureEntry(feature, out);
  std::string text = out.text();
  std::string joined;
  std::size_t from = 0;
  int lines = 0;
  while (from < text.size()) {
    std::size_t to = text.find('\n', from);
    const std::string line = text.substr(from, to - from);
    EXPECT_LE(line.size(), 80u) << line;
    joined += line.substr(21);
    from = to + 1;
    ++lines;
  }
  EXPECT_GT(lines, 1);
  EXPECT_EQ(joined, location);
}

TEST(ScanLocation, InvalidRangeAsListed) {
  const struct {
    const char* text;
    bool invalid;
  } cases[] = {{"join(complement(491..516),complement(269..457))", true},
               {"join(12..78,134..202)", false},
               {"10..5", true},
               {"5..5", false},
               {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Feature feature;
    // As listed: join(complement(b),complement(a)) is stored in the other order.
    EXPECT_EQ(scanLocation(c.text, feature).invalidRange.has_value(), c.invalid);
  }
}

TEST(KeyName, FromTheFeaturesTable) {
  FeatureKeyTable table;
  setUpFeatureKeys(table, "gb");
  Feature feature;
  EXPECT_EQ(keyName(feature), nullptr);
  feature.keyTable = &table;
  feature.key = 5;
  EXPECT_STREQ(keyName(feature), "CDS");
  feature.key = 63;
  EXPECT_EQ(keyName(feature), nullptr);
}

struct EntryCase {
  const char* what;
  const char* key;
  std::uint16_t strand;
  std::vector<Segment> segments;
  std::optional<std::string> qualifiers;
  std::string expected;
};

TEST(WriteFeatureEntry, Entries) {
  const std::string indent(21, ' ');
  const std::string q59 = "/" + std::string(58, 'x');
  const EntryCase cases[] = {
      {"single base", "gene", 0, {{466, 466}}, std::nullopt, "     gene            467..467\n"},
      {"join with qualifier", "CDS", 0, {{11, 77}, {133, 201}}, "/codon_start=1",
       "     CDS             join(12..78,134..202)\n" + indent + "/codon_start=1\n"},
      {"complement", "CDS", 1, {{33, 125}}, std::nullopt, "     CDS             complement(34..126)\n"},
      {"complement join", "mRNA", 1, {{268, 456}, {490, 515}}, std::nullopt,
       "     mRNA            complement(join(269..457,491..516))\n"},
      {"empty qualifier text", "gene", 0, {{0, 9}}, "", "     gene            1..10\n" + indent + "\n"},
      {"qualifier lines", "gene", 0, {{0, 9}}, "/gene=\"a\"\r\n/note=\"b\"",
       "     gene            1..10\n" + indent + "/gene=\"a\"\n" + indent + "/note=\"b\"\n"},
      {"line of 59", "gene", 0, {{0, 9}}, q59 + "\nab",
       "     gene            1..10\n" + indent + q59 + "\n" + indent + "\n" + indent + "ab\n"},
      {"line of 60", "gene", 0, {{0, 9}}, q59 + "y",
       "     gene            1..10\n" + indent + q59 + "\n" + indent + "y\n"},
      {"last line of 59", "gene", 0, {{0, 9}}, q59, "     gene            1..10\n" + indent + q59 + "\n" + indent + "\n"},
      {"wrapped zero", "gene", 0, {{kWrappedZero, 4}}, std::nullopt, "     gene            0..5\n"},
      {"no segments", "gene", 1, {}, std::nullopt, "     gene            \n"},
      {"key with blanks", "my key\r\tx", 0, {{0, 0}}, std::nullopt, "     my_key_x        1..1\n"},
      {"key of 16", "abcdefghijklmnop", 0, {{0, 0}}, std::nullopt, "     abcdefghijklmnop1..1\n"},
      // Pairs that would reach column 80 go to a new line; room for "))" is kept
      // after the last pair of a complement location.
      {"join fits in 80", "CDS", 0, {{999, 1999}, {2999, 3999}, {4999, 5999}, {6999, 7999}, {6, 99999}},
       std::nullopt,
       "     CDS             join(1000..2000,3000..4000,5000..6000,7000..8000,7..100000)\n"},
      {"join breaks at 80", "CDS", 0, {{999, 1999}, {2999, 3999}, {4999, 5999}, {6999, 7999}, {6, 999999}},
       std::nullopt,
       "     CDS             join(1000..2000,3000..4000,5000..6000,7000..8000,\n" + indent +
           "7..1000000)\n"},
      {"complement join keeps room", "CDS", 1, {{999, 1999}, {2999, 3999}, {4999, 5999}, {6, 99999}},
       std::nullopt,
       "     CDS             complement(join(1000..2000,3000..4000,5000..6000,\n" + indent +
           "7..100000))\n"},
      {"complement join fits", "CDS", 1, {{999, 1999}, {2999, 3999}, {4999, 5999}, {6, 9999}},
       std::nullopt,
       "     CDS             complement(join(1000..2000,3000..4000,5000..6000,7..10000))\n"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FeatureKeyTable table = keyTableOf({"misc_feature", c.key});
    Feature feature;
    feature.keyTable = &table;
    feature.key = 1;
    feature.strand = c.strand;
    feature.segments = c.segments;
    feature.qualifiers = c.qualifiers;
    CharWriter out;
    writeFeatureEntry(feature, out);
    EXPECT_EQ(out.text(), c.expected);
  }
}

TEST(WriteFeatureEntry, LongLocationsStayWithin80Columns) {
  FeatureKeyTable table;
  setUpFeatureKeys(table, "gb");
  for (std::uint16_t strand = 0; strand < 2; ++strand) {
    for (std::uint32_t count = 2; count < 40; ++count) {
      Feature feature;
      feature.keyTable = &table;
      feature.key = 5;
      feature.strand = strand;
      for (std::uint32_t i = 0; i < count; ++i) feature.segments.push_back({i * 1000 + 7 * count, i * 1000 + 900});
      CharWriter out;
      writeFeatureEntry(feature, out);
      std::string text = out.text();
      std::size_t from = 0;
      for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        EXPECT_LE(at - from, 80u) << text;
        if (from > 0) {
          EXPECT_EQ(text.compare(from, 21, std::string(21, ' ')), 0) << text;
        }
      }
    }
  }
}

TEST(WriteFeatureEntry, LongKeyStopsAtColumn80) {
  const FeatureKeyTable table = keyTableOf({std::string(100, 'k')});
  Feature feature;
  feature.keyTable = &table;
  feature.segments = {{0, 1}};
  CharWriter out;
  writeFeatureEntry(feature, out);
  EXPECT_EQ(out.text(), "     " + std::string(75, 'k') + "1..2\n");
}

}  // namespace
