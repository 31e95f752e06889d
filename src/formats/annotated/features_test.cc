#include "formats/annotated/features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/annotated/feature_keys.h"

namespace {

constexpr std::uint32_t kWrappedZero = 4294967295u;  // a 0 in the file, less 1

TEST(ScanLocation, LocationForms) {
  const struct {
    const char* text;
    std::uint16_t strand;
    std::vector<Segment> segments;
  } cases[] = {
      {"467", 0, {{466, 466}}},
      {"340..565", 0, {{339, 564}}},
      {"<345..>500", 0, {{344, 499}}},
      {"102.110", 0, {{101, 109}}},
      {"complement(34..126)", 1, {{33, 125}}},
      {"join(12..78,134..202)", 0, {{11, 77}, {133, 201}}},
      {"order(12..78,134..202)", 0, {{11, 77}, {133, 201}}},
      {"complement(join(269..457,491..516))", 1, {{268, 456}, {490, 515}}},
      {"join(complement(491..516),complement(269..457))", 1, {{490, 515}, {268, 456}}},
      {"12^13", 0, {{1212, 1212}}},                  // the two numbers run together
      {"join(1..5,)", 0, {{0, 4}}},                  // a trailing comma adds nothing
      {"join(1..5,\r\n 8..9)", 0, {{0, 4}, {7, 8}}},  // line ends and blanks are ignored
      {"J00194.1:100..202", 0, {{193, 1100201}}},    // the accession's digits count too
      {"5..0", 0, {{4, 4}}},                         // an end of 0 is no end
      {"0..5,7", 0, {{kWrappedZero, 4}, {6, 6}}},    // 0 wraps when it is not the last start
      {"", 0, {}},
      {"join(,)", 0, {{kWrappedZero, kWrappedZero}}},  // only the last empty segment goes
      {"0", 0, {}},
      {"complement(..9)", 1, {}},
      {"4294967306..4294967316", 0, {{9, 19}}},  // numbers wrap modulo 2^32
      {"4294967296", 0, {}},                     // a start that wraps to 0 is no start
      {"99999999999", 0, {{static_cast<std::uint32_t>(99999999999ull) - 1, static_cast<std::uint32_t>(99999999999ull) - 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Feature feature;
    feature.strand = 1;
    feature.segments = {{1, 1}};
    scanLocation(c.text, feature);
    EXPECT_EQ(feature.strand, c.strand);
    EXPECT_EQ(feature.segments, c.segments);
  }
}

TEST(ScanLocation, PiecesFedOneAfterAnotherReadAsOneText) {
  LocationScanner scanner;
  scanner.feed("join(12..7");
  scanner.feed("8,134");
  scanner.feed("..202)");
  Feature feature;
  scanner.finish(feature);
  EXPECT_EQ(feature.segments, (std::vector<Segment>{{11, 77}, {133, 201}}));
  // finish() leaves the scanner ready for the next location.
  scanner.feed("complement(3)");
  scanner.finish(feature);
  EXPECT_EQ(feature.strand, 1);
  EXPECT_EQ(feature.segments, (std::vector<Segment>{{2, 2}}));
}

TEST(HasInvalidRange, FirstStartAfterLastEnd) {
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
    scanLocation(c.text, feature);
    EXPECT_EQ(hasInvalidRange(feature), c.invalid);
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
    FeatureKeyTable table;
    table.names = {"misc_feature", c.key};
    table.paints.resize(2);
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
  FeatureKeyTable table;
  table.names = {std::string(100, 'k')};
  table.paints.resize(1);
  Feature feature;
  feature.keyTable = &table;
  feature.segments = {{0, 1}};
  CharWriter out;
  writeFeatureEntry(feature, out);
  EXPECT_EQ(out.text(), "     " + std::string(75, 'k') + "1..2\n");
}

}  // namespace
