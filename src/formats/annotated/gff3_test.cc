/*
 * Runs GFF3 texts and hand-built records through the reader and the writer and compares the
 * results as plain strings. When reading, text becomes a held annotation, attachFeatures copies
 * features from it to a record, and describe turns them into strings. When writing, feature and
 * piece build records, written makes a whole file of them, and featureLines cuts out the part to
 * compare. Warnings are part of what is checked, so stderr is captured around calls that may print
 * them. The closing tests join both directions in a round trip and hand a written file to an
 * outside validator.
 */
#include "formats/annotated/gff3.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/test_support.h"
#include "formats/annotated/features.h"
#include "formats/annotated/genbank.h"
#include "formats/annotated/genbank_writer.h"
#include "formats/annotated/paint.h"
#include "formats/annotated/test_support.h"

namespace {

// What one or more reads leave behind. The annotation holds a pointer to the table its keys index,
// so the table is kept next to it and has to live as long as the features are used.
struct Annotation {
  FeatureKeyTable keys;
  Gff3Annotation annotation;
  std::string errors;
};

// Can be called again on the same Annotation: features add up as if from several files, while
// errors is replaced and holds the warnings of the latest read alone. The capture is ended before
// returning because googletest allows one stderr capture at a time.
void read(Annotation& a, std::string_view text, std::string_view file = "a.gff3") {
  CharReader in = CharReader::fromString(text);
  testing::internal::CaptureStderr();
  readGff3Annotation(a.annotation, a.keys, in, file);
  a.errors = testing::internal::GetCapturedStderr();
}

// The features held for the seqid, as a record of that name receives them.
std::vector<std::string> featuresOf(Annotation& a, const std::string& seqid) {
  // Starts from a record without features, so the list returned holds nothing but what was
  // attached. Attaching also marks the seqid as taken, which later keeps its lines out of
  // reportUnattachedFeatures. A name that no seqid has gives an empty list.
  Sequence record;
  record.name = seqid;
  if (!attachFeatures(record, a.annotation)) return {};
  return describe(*record.features);
}

TEST(ReadGff3Annotation, LinesBecomeFeatures) {
  const struct {
    const char* what;
    const char* text;
    // Holds what a record named s receives. Lines of other seqids may stand in the text, as in the
    // last case, where t has a feature with the same ID that must not join the one of s.
    std::vector<std::string> features;  // of seqid s
  } cases[] = {
      {"one line, one feature",
       "s\tsrc\tgene\t10\t20\t.\t+\t.\tID=g1\n",
       {"gene + 9-19 [/ID=\"g1\"]"}},
      {"lines sharing an ID are one feature in position order; the phase of the first "
       "segment along the minus strand is the codon start",
       "s\tsrc\tCDS\t50\t60\t.\t-\t2\tID=c1;Parent=m1\n"
       "s\tsrc\tCDS\t10\t20\t.\t-\t1\tID=c1;Parent=m1\n",
       {"CDS - 9-19 49-59 [/ID=\"c1\"\n/Parent=\"m1\"\n/codon_start=3]"}},
      {"forward: the phase of the leftmost segment",
       "s\tsrc\tCDS\t50\t60\t.\t+\t2\tID=c1\n"
       "s\tsrc\tCDS\t10\t20\t.\t+\t1\tID=c1\n",
       {"CDS + 9-19 49-59 [/ID=\"c1\"\n/codon_start=2]"}},
      {"CDS lines without ID under one Parent are one feature; exons without ID are not",
       "s\tsrc\texon\t1\t5\t.\t+\t.\tParent=m1\n"
       "s\tsrc\tCDS\t3\t5\t.\t+\t0\tParent=m1\n"
       "s\tsrc\texon\t8\t12\t.\t+\t.\tParent=m1\n"
       "s\tsrc\tCDS\t8\t10\t.\t+\t0\tParent=m1\n"
       "s\tsrc\tCDS\t20\t30\t.\t+\t0\tParent=m2\n",
       {"exon + 0-4 [/Parent=\"m1\"]", "CDS + 2-4 7-9 [/Parent=\"m1\"\n/codon_start=1]",
        "exon + 7-11 [/Parent=\"m1\"]", "CDS + 19-29 [/Parent=\"m2\"\n/codon_start=1]"}},
      {"features keep the order of their first line",
       "s\tsrc\tmRNA\t1\t5\t.\t+\t.\tID=a\n"
       "s\tsrc\tgene\t1\t50\t.\t+\t.\tID=b\n"
       "s\tsrc\tmRNA\t40\t50\t.\t+\t.\tID=a\n",
       {"mRNA + 0-4 39-49 [/ID=\"a\"]", "gene + 0-49 [/ID=\"b\"]"}},
      {"percent escapes decoded, values split at commas, quotes doubled, flags",
       "s\tsrc\tgene\t1\t2\t.\t.\t.\tID=g%3B1;Note=a%2Cb,c;product=say \"hi\";pseudo=true;"
       "transl_table=11;Is_circular=true; gene=x ;\n",
       {"gene + 0-1 [/ID=\"g;1\"\n/Note=\"a,b\"\n/Note=\"c\"\n/product=\"say \"\"hi\"\"\"\n/pseudo\n"
        "/transl_table=11\n/Is_circular=\"true\"\n/gene=\"x\"]"}},
      {"no attributes: empty qualifier text; a CR line end is dropped",
       "s\tsrc\trepeat_region\t3\t3\t.\t?\t.\t.\r\n",
       {"repeat_region + 2-2 []"}},
      {"strands that differ between the lines of a feature",
       "s\tsrc\tmRNA\t1\t5\t.\t-\t.\tID=t\n"
       "s\tsrc\tmRNA\t10\t20\t.\t+\t.\tID=t\n",
       {"mRNA - mixed 0-4 9-19 [/ID=\"t\"]"}},
      {"comments, directives and blank lines are skipped",
       "##gff-version 3\n# a comment\n\n   \n###\ns\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n",
       {"gene + 0-1 [/ID=\"g\"]"}},
      {"##FASTA ends the annotation",
       "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n##FASTA\ns\tsrc\tgene\t5\t6\t.\t+\t.\tID=h\n",
       {"gene + 0-1 [/ID=\"g\"]"}},
      {"a '>' line ends the annotation",
       "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n>s\ns\tsrc\tgene\t5\t6\t.\t+\t.\tID=h\n",
       {"gene + 0-1 [/ID=\"g\"]"}},
      {"after ### an ID begins a new feature",
       "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n###\ns\tsrc\tgene\t5\t6\t.\t+\t.\tID=g\n",
       {"gene + 0-1 [/ID=\"g\"]", "gene + 4-5 [/ID=\"g\"]"}},
      {"the same ID on another seqid is another feature",
       "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\nt\tsrc\tgene\t5\t6\t.\t+\t.\tID=g\n",
       {"gene + 0-1 [/ID=\"g\"]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new annotation per case, since features read earlier would otherwise stay under seqid s
    // and show up in the next list.
    Annotation a;
    read(a, c.text);
    EXPECT_EQ(a.errors, "");
    EXPECT_EQ(featuresOf(a, "s"), c.features);
  }
}

TEST(ReadGff3Annotation, LinesAcrossTheReadersChunksOfAFile) {
  // From a file the reader takes chunks: lines that a chunk splits, and
  // lines longer than a chunk, read as whole lines.
  std::string text;
  // Makes a line longer than a chunk of the reader, so that such a line has to be put together
  // from several of them.
  const std::string longNote(300000, 'n');
  for (int i = 0; i < 3000; ++i) {
    const std::string at = std::to_string(10 * i + 1);
    text += "s1\tt\texon\t" + at + "\t" + at + "\t.\t+\t.\tParent=T" + std::to_string(i);
    if (i % 1000 == 7) text += ";note=" + longNote;
    // Both line ends alternate. A CR that was not dropped would end up in the last attribute, as
    // in T0 followed by CR, and fail the comparison of the qualifiers below.
    text += i % 2 == 0 ? "\r\n" : "\n";
  }
  Annotation a;
  ASSERT_TRUE(readThroughFile(text, [&](CharReader& in) {
    testing::internal::CaptureStderr();
    readGff3Annotation(a.annotation, a.keys, in, "a.gff3");
    a.errors = testing::internal::GetCapturedStderr();
  }));
  EXPECT_EQ(a.errors, "");
  Sequence record;
  record.name = "s1";
  ASSERT_TRUE(attachFeatures(record, a.annotation));
  const std::vector<Feature>& items = record.features->items;
  ASSERT_EQ(items.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    // ASSERT rather than EXPECT: the next line indexes segment 0, and a single shift in the lines
    // would otherwise report thousands of failures. Line i has start and end 10 * i + 1, which is
    // 10 * i counted from 0.
    ASSERT_EQ(items[i].segments.size(), 1u);
    ASSERT_EQ(items[i].segments[0].start, static_cast<std::uint32_t>(10 * i)) << i;
    std::string want = "/Parent=\"T" + std::to_string(i) + "\"";
    if (i % 1000 == 7) want += "\n/note=\"" + longNote + "\"";
    ASSERT_EQ(items[i].qualifiers, want) << i;
  }
}

TEST(ReadGff3Annotation, InChunksOnThreadsAsInOnePass) {
  // Chunks of a few bytes on several threads: the same features, the same
  // warnings in the same order, and the input read up to the same place as
  // in one pass on one thread.
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"lines of one ID across chunks, a bad line between",
       "##gff-version 3\ns\tsrc\tCDS\t50\t60\t.\t-\t2\tID=c1\nbad line\n"
       "t\tsrc\tgene\t1\t9\t.\t+\t.\tID=g\ns\tsrc\tCDS\t10\t20\t.\t-\t1\tID=c1\n"
       "s\tsrc\tgene\t20\t10\t.\t+\t.\tID=x\n"},
      {"CDS lines under one Parent, ### ending the groups",
       "s\tsrc\tCDS\t1\t5\t.\t+\t0\tParent=m\n###\ns\tsrc\tCDS\t8\t9\t.\t+\t0\tParent=m\n"
       "s\tsrc\tCDS\t12\t19\t.\t+\t0\tParent=m\n"},
      {"CR line ends, comments, blank lines, a last line without its end",
       "# note\r\n\r\n  \t\ns\tsrc\texon\t3\t4\t.\t+\t.\tParent=a%2Cb,c\r\n"
       "s\tsrc\texon\t6\t7\t.\t?\t.\t."},
      {"a record after the lines is left unread",
       "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g;note=a>b\n>s\nACGT\n"},
      {"##FASTA ends the lines and is read",
       "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n##FASTA\n>s\nACGT\n"},
      {"a line that only begins like ##FASTA is a directive",
       "##FAST\ns\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n##FASTB\ns\tsrc\tgene\t4\t5\t.\t+\t.\tID=h\n"},
      {"##FASTA as the last line, without its end", "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n##FASTA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reads the annotation with the given threads and chunk size, then drains the reader into
    // rest. The leftover shows where reading stopped: for the case with the '>' line it has to be
    // that line and the sequence, for ##FASTA what follows the directive.
    auto readWith = [&](Gff3Reading how, std::string& rest) {
      Annotation a;
      CharReader in = CharReader::fromString(c.text);
      testing::internal::CaptureStderr();
      readGff3Annotation(a.annotation, a.keys, in, "a.gff3", how);
      a.errors = testing::internal::GetCapturedStderr();
      rest.clear();
      for (int ch = in.get(); ch != EOF; ch = in.get()) rest.push_back(static_cast<char>(ch));
      return a;
    };
    std::string wantRest;
    // The default reading, one thread in a single pass, is the reference for the combinations
    // below, so nothing expected is written out by hand here.
    Annotation want = readWith({}, wantRest);
    for (int threads : {2, 3}) {
      // 1 and 7 bytes are less than any feature line of the cases, so chunk borders fall as often
      // as they can, 40 gives borders in between, and 1 << 20 is more than any of the texts, which
      // then fits into one chunk.
      for (std::size_t chunkBytes : {1, 7, 40, 1 << 20}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(chunkBytes));
        std::string rest;
        Annotation got = readWith({.threads = threads, .chunkBytes = chunkBytes}, rest);
        EXPECT_EQ(got.errors, want.errors);
        EXPECT_EQ(rest, wantRest);
        // The seqid t occurs in the first case alone; in the others both sides give an empty list
        // for it, which also shows that no seqid was made up.
        for (const char* seqid : {"s", "t"}) EXPECT_EQ(featuresOf(got, seqid), featuresOf(want, seqid)) << seqid;
      }
    }
  }
}

TEST(ReadGff3Annotation, MalformedLinesWarnOnceAndAreSkipped) {
  const struct {
    const char* what;
    const char* line;
    // The part of the message between the line number and "; line skipped.". Positions and phases
    // share "bad number": 1x is refused as a whole rather than read as 1, and 4294967296 is one
    // more than 32 bits can hold.
    const char* reason;
  } cases[] = {
      {"eight columns", "s\tsrc\tgene\t1\t2\t.\t+\t.", "not nine columns"},
      {"ten columns", "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=x\textra", "not nine columns"},
      {"spaces instead of tabs", "s src gene 1 2 . + . ID=x", "not nine columns"},
      {"start after end", "s\tsrc\tgene\t20\t10\t.\t+\t.\tID=x", "start after end"},
      {"letters in a position", "s\tsrc\tgene\t1x\t10\t.\t+\t.\tID=x", "bad number"},
      {"position 0", "s\tsrc\tgene\t0\t10\t.\t+\t.\tID=x", "bad number"},
      {"negative position", "s\tsrc\tgene\t-1\t10\t.\t+\t.\tID=x", "bad number"},
      {"position beyond 32 bits", "s\tsrc\tgene\t1\t4294967296\t.\t+\t.\tID=x", "bad number"},
      {"empty position", "s\tsrc\tgene\t\t10\t.\t+\t.\tID=x", "bad number"},
      {"phase 3", "s\tsrc\tCDS\t1\t10\t.\t+\t3\tID=x", "bad number"},
      {"unknown strand", "s\tsrc\tgene\t1\t10\t.\tx\t.\tID=x", "unknown strand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Annotation a;
    read(a, std::string("##gff-version 3\ns\tsrc\tgene\t1\t2\t.\t+\t.\tID=ok\n") + c.line + "\n",
         "dir/x.gff3");
    // Compares the whole captured text, so a second warning for the same line would fail too. The
    // file name has to appear as it was passed in, directory included.
    EXPECT_EQ(a.errors, std::string("readGff3 warning: dir/x.gff3 line 3: ") + c.reason +
                            "; line skipped.\n");
    EXPECT_EQ(featuresOf(a, "s"), std::vector<std::string>{"gene + 0-1 [/ID=\"ok\"]"});
  }
}

TEST(ReadGff3Annotation, TypesAreKeysAsTheyAreAndPaintAsTheirGenbankCounterpart) {
  Annotation a;
  read(a,
       "s\tsrc\tfive_prime_UTR\t1\t3\t.\t+\t.\t.\n"
       "s\tsrc\tCDS\t4\t9\t.\t+\t0\t.\n"
       "s\tsrc\tthree_prime_UTR\t10\t12\t.\t+\t.\t.\n"
       "s\tsrc\tlnc_RNA\t1\t12\t.\t+\t.\t.\n");
  Sequence record;
  record.name = "s";
  // The record has no symbols, but painting gives one letter per position, so the length has to be
  // set by hand to match the 12 letters expected below.
  record.length = 12;
  ASSERT_TRUE(attachFeatures(record, a.annotation));
  std::vector<std::string> keys;
  for (const Feature& f : record.features->items) keys.push_back(keyName(f));
  EXPECT_EQ(keys, (std::vector<std::string>{"five_prime_UTR", "CDS", "three_prime_UTR", "lnc_RNA"}));
  // The GenBank keys are in the table first, so CDS is the GenBank key.
  EXPECT_EQ(record.features->items[1].key, 5u);
  paintFeatures(record);
  // The 12 letters line up with the features: BMM lies on the 5' UTR at 1..3, (EEEE) on the CDS at
  // 4..9 and MMS on the 3' UTR at 10..12. The lnc_RNA over the whole record leaves these as they
  // are.
  EXPECT_EQ(*record.assignment, "BMM(EEEE)MMS");
}

TEST(AttachFeatures, ByRecordName) {
  Annotation a;
  read(a,
       "chr1\tsrc\tgene\t1\t2\t.\t+\t.\tID=a\n"
       "chr2\tsrc\tgene\t3\t4\t.\t-\t.\tID=b\n"
       "chr9\tsrc\tgene\t3\t4\t.\t-\t.\tID=c\n"
       "chr9\tsrc\tgene\t5\t6\t.\t-\t.\tID=d\n");
  Sequence first, second, other, unnamed;
  first.name = "chr1";
  second.name = "chr2";
  second.features.emplace().items.push_back(Feature{});  // features it already has stay first
  other.name = "chrX";
  EXPECT_TRUE(attachFeatures(first, a.annotation));
  EXPECT_TRUE(attachFeatures(second, a.annotation));
  // Neither a name without features nor a missing name is an error. The return value says that
  // nothing was added, and the record does not even get an empty list.
  EXPECT_FALSE(attachFeatures(other, a.annotation));
  EXPECT_FALSE(attachFeatures(unnamed, a.annotation));
  EXPECT_EQ(describe(*first.features), std::vector<std::string>{"gene + 0-1 [/ID=\"a\"]"});
  ASSERT_EQ(second.features->items.size(), 2u);
  EXPECT_EQ(describe(second.features->items[1]), "gene - 2-3 [/ID=\"b\"]");
  EXPECT_FALSE(other.features);

  // The warning counts lines, not seqids: chr9 has two lines and no record so far, while chr1 and
  // chr2 were taken above. The failed tries with chrX and the unnamed record change nothing in the
  // count.
  testing::internal::CaptureStderr();
  reportUnattachedFeatures(a.annotation);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "readGff3 warning: 2 feature lines name sequences that no input record has (the first: chr9).\n");
  Sequence ninth;
  ninth.name = "chr9";
  // Taking chr9 is what silences the second report. The report itself takes the annotation as
  // const and so cannot mark anything as done.
  attachFeatures(ninth, a.annotation);
  testing::internal::CaptureStderr();
  reportUnattachedFeatures(a.annotation);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AttachFeatures, ThousandsOnThreadsAsOnOne) {
  // Enough features of one seqid to be copied on several threads, after a
  // feature the record has of its own: the same list, in the same order.
  std::string text;
  // Lines i and i + 1 share an ID for even i, so 9001 lines make 4501 features, the last with a
  // single segment. The strand changes every third line, which gives pairs of one strand as well
  // as mixed ones. The text is also longer than one default chunk, so reading is split as well.
  for (int i = 0; i < 9001; ++i) {
    const std::string at = std::to_string(3 * i + 1);
    text += "s\tt\tCDS\t" + at + "\t" + at + "\t.\t" + (i % 3 == 0 ? "-" : "+") + "\t" + std::to_string(i % 3) +
            "\tID=c" + std::to_string(i / 2) + "\n";
  }
  std::vector<std::vector<std::string>> lists;
  for (int threads : {1, 4, 7}) {
    SCOPED_TRACE(threads);
    Annotation a;
    CharReader in = CharReader::fromString(text);
    readGff3Annotation(a.annotation, a.keys, in, "a.gff3", {.threads = threads});
    Sequence record;
    record.name = "s";
    record.features.emplace().items.emplace_back().key = 1;
    ASSERT_TRUE(attachFeatures(record, a.annotation));
    // 4501 features from the lines and the one the record had before.
    ASSERT_EQ(record.features->items.size(), 4502u);
    lists.push_back(describe(*record.features));
  }
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(lists[2], lists[0]);
}

// The same ID read twice into one annotation stays two features, because an ID joins lines within
// one read only. The features of the later read follow those of the earlier one.
TEST(AttachFeatures, FilesAddUpAndKeepTheirIdsApart) {
  Annotation a;
  read(a, "s\tsrc\tgene\t1\t2\t.\t+\t.\tID=g\n");
  read(a, "s\tsrc\tgene\t5\t6\t.\t+\t.\tID=g\n");
  EXPECT_EQ(featuresOf(a, "s"),
            (std::vector<std::string>{"gene + 0-1 [/ID=\"g\"]", "gene + 4-5 [/ID=\"g\"]"}));
}

TEST(ReadGff3, RecordsAfterFastaStreamWithTheirFeatures) {
  const Alphabet ascii = alphabetNamed("ascii");
  const std::string text =
      "##gff-version 3\n"
      "a%20b\tsrc\tgene\t2\t3\t.\t+\t.\tID=g\n"
      "gone\tsrc\tgene\t2\t3\t.\t+\t.\tID=h\n"
      "##FASTA\n"
      ">a%20b\nACGT\n>c\nGG\n";
  FeatureKeyTable keys;
  CharReader in = CharReader::fromString(text);
  Gff3Input input;
  input.fileName = "x.gff3";
  Sequence record;
  // Captures across the whole stream, because the warning about "gone" comes with the call that
  // finds no further record and not with the first call that reads the lines. The text expected at
  // the end holds it once, although readGff3 is called again after the end.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(readGff3(record, ascii, keys, in, input));
  // The seqid column and the FASTA header both say a%20b, and both have to be decoded for the
  // feature to find its record under the name "a b".
  EXPECT_EQ(*record.name, "a b");
  EXPECT_FALSE(record.comment);
  EXPECT_EQ(symbolsOf(record), "ACGT");
  ASSERT_TRUE(record.features);
  EXPECT_EQ(describe(*record.features), std::vector<std::string>{"gene + 1-2 [/ID=\"g\"]"});
  ASSERT_TRUE(readGff3(record, ascii, keys, in, input));
  EXPECT_EQ(*record.name, "c");
  // The record object is reused, so the features of the one before have to be gone from it when
  // the new record has none.
  EXPECT_FALSE(record.features);
  EXPECT_FALSE(readGff3(record, ascii, keys, in, input));
  EXPECT_FALSE(record.name);
  EXPECT_FALSE(readGff3(record, ascii, keys, in, input));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "readGff3 warning: 1 feature lines name sequences that no input record has (the first: gone).\n");
}

TEST(ReadGff3, WithoutSequencesNoRecords) {
  const Alphabet ascii = alphabetNamed("ascii");
  const char* texts[] = {"", "s\tsrc\tgene\t2\t3\t.\t+\t.\tID=g\n", "##FASTA\n", "##FASTA\n\n\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SequenceSet set;
    FeatureKeyTable keys;
    CharReader in = CharReader::fromString(text);
    // The text with a feature line and no sequence leads to a warning about unattached lines. It
    // is captured and dropped here, since this test looks at the records alone.
    testing::internal::CaptureStderr();
    readGff3(set, ascii, keys, in, "x");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(set.sequences.empty());
  }
}

// ---------------------------------------------------------------- writing

Feature feature(const char* key, std::uint16_t strand, std::vector<Segment> segments,
                std::optional<std::string> qualifiers) {
  // Segments are given counted from 0 with the end included, so {1, 4} is written as 2 and 5. The
  // strand goes into the feature and into its segments, so that both agree until a test changes
  // one. A missing qualifier text and an empty one are different inputs, and the tests use both.
  Feature f;
  f.keyTable = &featureKeys("gb");
  f.key = findFeatureKey(featureKeys("gb"), key);
  f.strand = strand;
  for (Segment& s : segments) s.strand = static_cast<std::uint8_t>(strand);
  f.segments = std::move(segments);
  f.qualifiers = std::move(qualifiers);
  return f;
}

Sequence piece(const char* name, const char* letters, std::vector<Feature> features) {
  static const Alphabet ascii = alphabetNamed("ascii");
  Sequence s = makeRecord(ascii, name, letters);
  // Without features the optional list stays unset rather than empty, as in a record that never
  // had an annotation.
  if (!features.empty()) s.features.emplace().items = std::move(features);
  return s;
}

std::string written(const std::vector<Sequence>& pieces, std::uint16_t width = 60) {
  SequenceSet set;
  for (const Sequence& p : pieces) set.sequences.push_back(p);
  CharWriter out;
  writeGff3(set, out, width);
  return out.text();
}

// The feature lines only.
std::string featureLines(const std::string& file) {
  std::string lines;
  std::size_t from = 0;
  while (from < file.size()) {
    std::size_t end = file.find('\n', from);
    std::string line = file.substr(from, end - from);
    from = end + 1;
    // The sequence part has to be cut off here: its headers and sequence lines do not begin with
    // '#' and would be taken for feature lines below.
    if (line == "##FASTA") break;
    if (line[0] != '#') lines += line + "\n";
  }
  return lines;
}

// A width of 4 splits ten letters into 4, 4 and 2. The piece without name and letters gets no
// region line, but still a header, as "unnamed", with no sequence line after it. The region lines
// of later pieces stand before the feature lines of the first.
TEST(WriteGff3, File) {
  EXPECT_EQ(written({piece("s 1", "ACGTACGTAC", {feature("gene", 0, {{1, 4}}, "/gene=\"abc\"")}),
                     piece("", "", {}), piece("t", "ACG", {})},
                    4),
            "##gff-version 3\n"
            "##sequence-region s%201 1 10\n"
            "##sequence-region t 1 3\n"
            "s%201\tseqcut\tgene\t2\t5\t.\t+\t.\tgene=abc\n"
            "##FASTA\n"
            ">s%201\nACGT\nACGT\nAC\n"
            ">unnamed\n"
            ">t\nACG\n");
}

// A phase is the number of bases to skip before the next codon. In the first case /codon_start=2
// gives phase 1; the 10 bases of that segment leave 9, three whole codons, so the next phase is 0;
// the next 10 leave one base over, so the third is 2. On the complement the count starts at the
// last listed segment, whichever way they are listed: in the third case 1..10 has phase 2, leaving
// 8 bases, and 21..30 gets 1.
TEST(WriteGff3, FeatureLines) {
  // The clipping case depends on 100 letters: 90-120 is cut to 91..100 and 100-120 lies just
  // outside. The exon with {9, 5} and {2, 3} keeps one segment and therefore gets no made-up ID.
  const std::string letters(100, 'A');
  const struct {
    const char* what;
    // Features of one case share a piece, which matters for the links and IDs: /Parent="gone" is
    // dropped because no feature there has that ID, and the made-up mRNA_1 becomes mRNA_1_2
    // because the exon already uses it.
    std::vector<Feature> features;
    const char* lines;
  } cases[] = {
      {"forward CDS: phases from the codon start and the segments before",
       {feature("CDS", 0, {{0, 9}, {20, 29}, {40, 49}}, "/codon_start=2\n/product=\"p\"")},
       "s\tseqcut\tCDS\t1\t10\t.\t+\t1\tID=CDS_1;codon_start=2;product=p\n"
       "s\tseqcut\tCDS\t21\t30\t.\t+\t0\tID=CDS_1;codon_start=2;product=p\n"
       "s\tseqcut\tCDS\t41\t50\t.\t+\t2\tID=CDS_1;codon_start=2;product=p\n"},
      {"complement CDS listed left to right: phases from the right",
       {feature("CDS", 1, {{0, 9}, {20, 29}}, "/ID=\"c\"")},
       "s\tseqcut\tCDS\t1\t10\t.\t-\t2\tID=c\n"
       "s\tseqcut\tCDS\t21\t30\t.\t-\t0\tID=c\n"},
      {"complement(join()) listed right to left: transcribed from its last segment",
       {feature("CDS", 1, {{20, 29}, {0, 9}}, "/ID=\"c\"\n/codon_start=3")},
       "s\tseqcut\tCDS\t21\t30\t.\t-\t1\tID=c;codon_start=3\n"
       "s\tseqcut\tCDS\t1\t10\t.\t-\t2\tID=c;codon_start=3\n"},
      {"ID first, repeated qualifiers as one attribute, escapes, flags, line ends",
       {feature("gene", 0, {{4, 4}},
                "/note=\"a;b\"\n/ID=\"g,1\"\n/db_xref=\"x:1\"\n/note=\"two\nlines \"\"q\"\"\"\n/pseudo\n"
                "/db_xref=\"x:2\"\n/empty=\"\"")},
       "s\tseqcut\tgene\t5\t5\t.\t+\t.\tID=g%2C1;note=a%3Bb,two%0Alines \"q\";db_xref=x:1,x:2;pseudo=true\n"},
      {"Parent kept only where it names a feature of the piece",
       {feature("mRNA", 0, {{0, 9}}, "/ID=\"m\"\n/Parent=\"gone\""),
        feature("exon", 0, {{0, 9}}, "/Parent=\"m\"\n/Parent=\"gone\"\n/Derives_from=\"m\"")},
       "s\tseqcut\tmRNA\t1\t10\t.\t+\t.\tID=m\n"
       "s\tseqcut\texon\t1\t10\t.\t+\t.\tParent=m;Derives_from=m\n"},
      {"reserved-looking tags lowered unless their values fit",
       {feature("gene", 0, {{0, 0}},
                "/Foo=\"1\"\n/Is_circular=\"yes\"\n/Target=\"t 1 5 +\"\n/Name=\"n\"\n/foo=\"2\"")},
       "s\tseqcut\tgene\t1\t1\t.\t+\t.\tfoo=1,2;is_circular=yes;Target=t 1 5 +;Name=n\n"},
      {"segments clipped to the piece, reversed and outside ones dropped",
       {feature("exon", 0, {{90, 120}}, std::nullopt), feature("exon", 0, {{100, 120}}, std::nullopt),
        feature("exon", 0, {{9, 5}, {2, 3}}, "")},
       "s\tseqcut\texon\t91\t100\t.\t+\t.\t.\n"
       "s\tseqcut\texon\t3\t4\t.\t+\t.\t.\n"},
      {"several segments without ID get a generated one that no feature has",
       {feature("exon", 0, {{0, 1}, {5, 6}}, "/ID=\"mRNA_1\""), feature("mRNA", 0, {{0, 1}, {5, 6}}, "")},
       "s\tseqcut\texon\t1\t2\t.\t+\t.\tID=mRNA_1\n"
       "s\tseqcut\texon\t6\t7\t.\t+\t.\tID=mRNA_1\n"
       "s\tseqcut\tmRNA\t1\t2\t.\t+\t.\tID=mRNA_1_2\n"
       "s\tseqcut\tmRNA\t6\t7\t.\t+\t.\tID=mRNA_1_2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(featureLines(written({piece("s", letters.c_str(), c.features)})), c.lines);
  }
}

TEST(WriteGff3, MixedStrandsPerSegment) {
  Feature f = feature("mRNA", 1, {{0, 1}, {5, 6}}, "/ID=\"t\"");
  // feature() has put strand 1 on both segments. The flag goes together with the differing segment
  // strand set next, and the lines then show '-' and '+' from the segments, not from the feature.
  f.mixedStrands = true;
  f.segments[1].strand = 0;
  EXPECT_EQ(featureLines(written({piece("s", "ACGTACGT", {f})})),
            "s\tseqcut\tmRNA\t1\t2\t.\t-\t.\tID=t\n"
            "s\tseqcut\tmRNA\t6\t7\t.\t+\t.\tID=t\n");
}

// start_range and end_range go to the line of the partial segment, while the other attributes
// repeat on both lines of the CDS. Its first segment has 4 bases, one more than a codon, so the
// second gets phase 2. The region line of the circular record comes before its features and spans
// the ten letters.
TEST(WriteGff3, PartialEndsAndCircularRecords) {
  Feature f = feature("CDS", 0, {{0, 3}, {5, 8}}, "/gene=\"g\"");
  f.segments[0].startPartial = true;
  f.segments[1].endPartial = true;
  Feature both = feature("gene", 1, {{2, 4}}, std::nullopt);
  both.segments[0].startPartial = both.segments[0].endPartial = true;
  Sequence s = piece("c", "ACGTACGTAC", {f, both});
  s.topology = Topology::circular;
  EXPECT_EQ(featureLines(written({s})),
            "c\tseqcut\tregion\t1\t10\t.\t+\t.\tIs_circular=true\n"
            "c\tseqcut\tCDS\t1\t4\t.\t+\t0\tID=CDS_1;gene=g;start_range=.,1\n"
            "c\tseqcut\tCDS\t6\t9\t.\t+\t2\tID=CDS_1;gene=g;end_range=9,.\n"
            "c\tseqcut\tgene\t3\t5\t.\t-\t.\tstart_range=.,3;end_range=5,.\n");
  s.topology = Topology::linear;
  // featureLines has removed the "##sequence-region" line, so a "region" found here could come
  // only from a feature line.
  EXPECT_EQ(featureLines(written({s})).find("region"), std::string::npos);
}

// The same piece twice: the second gets p_2 as its seqid and m_2 as its ID, and its exon has to
// follow with Parent=m_2. Parent=m would tie the exon to the mRNA of the first piece. The FASTA
// header takes the new name too, or the lines would find no sequence.
TEST(WriteGff3, SeqidsAndIdsUniqueInTheFile) {
  Sequence a = piece("p", "ACGT", {feature("mRNA", 0, {{0, 1}}, "/ID=\"m\""),
                                   feature("exon", 0, {{0, 1}}, "/Parent=\"m\"")});
  EXPECT_EQ(written({a, a}),
            "##gff-version 3\n"
            "##sequence-region p 1 4\n"
            "##sequence-region p_2 1 4\n"
            "p\tseqcut\tmRNA\t1\t2\t.\t+\t.\tID=m\n"
            "p\tseqcut\texon\t1\t2\t.\t+\t.\tParent=m\n"
            "p_2\tseqcut\tmRNA\t1\t2\t.\t+\t.\tID=m_2\n"
            "p_2\tseqcut\texon\t1\t2\t.\t+\t.\tParent=m_2\n"
            "##FASTA\n>p\nACGT\n>p_2\nACGT\n");
}

TEST(WriteGff3, PiecesOneAtATimeThenFinish) {
  Gff3Output output;
  writeGff3(piece("a", "AC", {}), output);
  writeGff3(piece("b", "GT", {}), output);
  CharWriter out;
  finishGff3(output, out);
  EXPECT_EQ(out.text(), "##gff-version 3\n##sequence-region a 1 2\n##sequence-region b 1 2\n##FASTA\n>a\nAC\n>b\nGT\n");
  // The output state starts afresh.
  writeGff3(piece("a", "AC", {}), output);
  CharWriter again;
  finishGff3(output, again);
  EXPECT_EQ(again.text(), "##gff-version 3\n##sequence-region a 1 2\n##FASTA\n>a\nAC\n");
}

// GenBank records through GFF3 and back: every feature keeps key, location
// and qualifier text (a feature of several segments gains an ID).
TEST(WriteGff3, GenbankRoundTrip) {
  const std::string genbank =
      "LOCUS       X 120 bp\nACCESSION   X1\nFEATURES             Location/Qualifiers\n"
      "     source          1..120\n"
      "                     /organism=\"Some thing\"\n"
      "     gene            complement(10..90)\n"
      "                     /gene=\"abc\"\n"
      "                     /pseudo\n"
      "     CDS             complement(join(10..30,50..90))\n"
      "                     /gene=\"abc\"\n"
      "                     /codon_start=2\n"
      "                     /note=\"a note, with; odd = characters & a \"\"quote\"\" that\n"
      "                     runs over two lines\"\n"
      "                     /transl_table=11\n"
      "                     /db_xref=\"GI:1\"\n"
      "                     /db_xref=\"GeneID:2\"\n"
      "     5'UTR           91..100\n"
      "     misc_feature    5\n"
      "ORIGIN\n"
      "        1 acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac\n"
      "       61 acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac\n"
      "//\n";
  const Alphabet ascii = alphabetNamed("ascii");
  // One table serves both readings, so the keys of the original and of the record read back index
  // the same list.
  FeatureKeyTable keys;
  setUpFeatureKeys(keys, "gb");
  SequenceSet original;
  CharReader in = CharReader::fromString(genbank);
  readGenbank(original, ascii, &keys, in);
  ASSERT_EQ(original.sequences.size(), 1u);

  CharWriter gff;
  writeGff3(original, gff, 60);
  SequenceSet back;
  CharReader again = CharReader::fromString(gff.text());
  testing::internal::CaptureStderr();
  readGff3(back, ascii, keys, again, "round");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(back.sequences.size(), 1u);
  EXPECT_EQ(*back.sequences[0].name, "X1");
  EXPECT_EQ(symbolsOf(back.sequences[0]), symbolsOf(original.sequences[0]));

  std::vector<std::string> expected = describe(*original.sequences[0].features);
  // The CDS, third in the list, has two segments and no ID, so the writer gives it CDS_1 and puts
  // it first; the text after '[' is kept from the original. Its lines carry both a phase and a
  // codon_start attribute, yet /codon_start=2 is expected once, in its old place. The features
  // with one segment gain nothing.
  expected[2] = "CDS - 9-29 49-89 [/ID=\"CDS_1\"\n" + expected[2].substr(expected[2].find('[') + 1);
  EXPECT_EQ(describe(*back.sequences[0].features), expected);

  CharWriter second;
  writeGenbank(back, second);
  // The line break inside the note is written as %0A in GFF3 and has to come back as a real one,
  // with the quotes doubled again.
  EXPECT_NE(second.text().find("/note=\"a note, with; odd = characters & a \"\"quote\"\" that\n"),
            std::string::npos);
}

// Every file written must pass the validator of GenomeTools.
TEST(WriteGff3, PassesGenomeToolsValidator) {
  // Needs the gt program on the search path; without it the test is skipped rather than failed.
  if (std::system("command -v gt >/dev/null 2>&1") != 0) GTEST_SKIP() << "gt (genometools) not found";
  const std::string letters(60, 'C');
  // Gathers inputs that could break the format: a name with blanks and semicolons, a Parent that
  // names no feature, a feature that is its own Parent, a doubled and an empty ID, a tab in a
  // note, a Target that does not fit its form and a segment that runs past the 60 letters.
  Sequence odd = piece("X56734; S46826;", letters.c_str(),
                       {feature("CDS", 1, {{20, 29}, {0, 9}}, "/ID=\"c\"\n/Parent=\"m\"\n/codon_start=3"),
                        feature("5'UTR", 0, {{30, 39}, {45, 50}}, "/Foo=\"x\"\n/Is_circular=\"no\"\n/pseudo"),
                        feature("misc_feature", 0, {{50, 70}}, "/note=\"tab\there\"\n/empty=\"\"\n/ID=\"\""),
                        feature("gene", 0, {{0, 59}}, "/ID=\"c\"\n/Parent=\"c\"\n/Target=\"bad\"")});
  Sequence empty = piece("e", "", {feature("gene", 0, {{0, 5}}, "/ID=\"g\"")});
  // The odd piece goes in twice to force new seqids and IDs. The empty piece has a feature that no
  // segment is left of, and "#x>" would look like a comment line if its first character were
  // written as it is.
  const std::string file = written({odd, odd, empty, piece("", "ACGT", {}), piece("#x>", "ACGT", {})});
  // The process id keeps test processes that run at the same time from writing to the same file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("gff3_test_" + std::to_string(::getpid()) + ".gff3");
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before gt opens it.
  std::ofstream(path) << file;
  const std::string command = "gt gff3validator " + path.string() + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // Removed before the result is checked, so a failure leaves no file behind; the message prints
  // the text instead.
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << file;
}

}  // namespace
