#include "formats/annotated/annotation_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/annotated/feature_keys.h"
#include "formats/annotated/features.h"
#include "formats/annotated/test_support.h"

namespace {

TEST(WriteAnnotation, Lines) {
  const struct {
    const char* key;
    const char* location;
    std::optional<std::string> qualifiers;
    const char* expected;
  } cases[] = {
      {"CDS", "190..255", "/gene=\"abc d\"\n/note=\"x\"", "CDS                  190      255 + abc_d\n"},
      {"CDS", "complement(190..255)", std::nullopt, "CDS                  190      255 - CDS\n"},
      {"gene", "1..2", "/locus_tag=\"t\"\n/gene=\"g\"", "gene                   1        2 + gene\n"},
      {"gene", "1..2", "/gene=", "gene                   1        2 + \n"},
      {"gene", "1..2", "/gene=a\tb\r\"c", "gene                   1        2 + a_bc\n"},
      {"gene", "1..2", "", "gene                   1        2 + gene\n"},
      // Stored as complement(join(269..457,491..516)).
      {"mRNA", "join(complement(491..516),complement(269..457))", std::nullopt,
       "mRNA                 269      516 - mRNA\n"},
      {"mRNA", "join(5..9,20..123456789)", std::nullopt, "mRNA                   5 123456789 + mRNA\n"},
      {"transit_peptide", "0..3,4", std::nullopt, "transit_peptide        0        4 + transit_peptide\n"},
      {"CDS", "", std::nullopt, ""},  // no segments: no line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    CharWriter out;
    writeAnnotation(makeFeature(featureKeys("gb"), c.key, c.location, c.qualifiers), out);
    EXPECT_EQ(out.text(), c.expected);
  }
}

TEST(WriteAnnotation, LongKeyWidensTheField) {
  const FeatureKeyTable table = keyTableOf({"a_key_of_twenty_chars"});
  Feature f;
  f.keyTable = &table;
  f.segments = {{0, 0}};
  CharWriter out;
  writeAnnotation(f, out);
  EXPECT_EQ(out.text(), "a_key_of_twenty_chars        1        1 + a_key_of_twenty_chars\n");
}

TEST(WriteAnnotation, EveryFeatureOfEverySequenceInOrder) {
  SequenceSet set;
  set.sequences.resize(3);
  set.sequences[0].features.emplace();
  for (const char* location : {"1..5", "complement(7..9)"})
    set.sequences[0].features->items.push_back(makeFeature(featureKeys("gb"), "CDS", location));
  set.sequences[2].features.emplace();
  set.sequences[2].features->items.push_back(set.sequences[0].features->items[0]);
  CharWriter out;
  writeAnnotation(set, out);
  EXPECT_EQ(out.text(),
            "CDS                    1        5 + CDS\n"
            "CDS                    7        9 - CDS\n"
            "CDS                    1        5 + CDS\n");
}

}  // namespace
