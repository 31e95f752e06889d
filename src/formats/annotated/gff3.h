// GFF3: feature lines read into features per sequence name and attached to
// records; pieces written as feature lines followed by their sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/char_reader.h"
#include "core/byte_vector.h"
#include "core/char_writer.h"
#include "core/sequence.h"
#include "formats/annotated/feature_keys.h"

/// A feature held until a record takes it: its segments and qualifier text
/// lie in the arrays of its seqid, so a genome's annotation costs little more
/// than its text. It becomes a `Feature` when attached.
struct Gff3Feature {
  std::uint32_t key = 0;
  std::uint16_t strand = 0;
  bool mixedStrands = false;
  std::uint32_t segmentCount = 0;
  std::uint64_t firstSegment = 0;    // into Gff3Seqid::segments
  std::uint64_t qualifierStart = 0;  // into Gff3Seqid::qualifierText
  std::uint64_t qualifierLength = 0;
};

/// The features of one sequence name (the seqid column).
struct Gff3Seqid {
  std::string name;
  std::vector<Gff3Feature> features;  // in the order of each feature's first line
  std::vector<Segment> segments;
  // The features' qualifier texts, one after another. It grows by moving its
  // pages rather than copying them, and its unused room is never touched.
  ByteVector qualifierText;
  std::uint64_t lines = 0;            // feature lines read for this name
  bool attached = false;              // some record of this name has taken the features
};

/// A held annotation: the features of every seqid of the files read into it.
struct Gff3Annotation {
  const FeatureKeyTable* keys = nullptr;                 // the table the keys index
  std::vector<Gff3Seqid> seqids;                         // in the order of their first line
  std::unordered_map<std::string, std::size_t> byName;  // seqid -> index into seqids
  int threads = 1;  // the threads attachFeatures copies a seqid's many features on
};

/// Reads feature lines until a "##FASTA" line (consumed) or a line that begins
/// with '>' (left unread), or the end of the input, and adds their features
/// to the annotation. Lines that share an ID attribute (on one seqid, within
/// this file) are one feature with one segment per line in position order;
/// CDS lines without an ID that share a Parent are one feature; every other
/// line is a feature of its own. The type column is the key, added to the
/// table as it is (an empty table first receives the GenBank keys); strand
/// '-' makes the feature complement; the attributes become qualifiers
/// (/tag="value", one per comma-separated value, percent escapes decoded);
/// the phase of the first segment in transcription order becomes
/// /codon_start=phase+1. A line that does not have nine columns, a start or
/// end that is not a number from 1 up, a start after the end, an unknown
/// strand or a bad phase gives one warning naming `fileName` and the line
/// number, and is skipped. Comment and directive lines are skipped; after a
/// "###" line no later line adds to a feature begun before it. With
/// `how.threads` above 1 the lines are parsed in chunks of whole lines of
/// about `how.chunkBytes` on that many threads (the calling one included)
/// and taken in input order: the same annotation and the same messages as
/// one thread's single pass.
struct Gff3Reading {
  int threads = 1;
  std::size_t chunkBytes = std::size_t{1} << 18;
};
void readGff3Annotation(Gff3Annotation& annotation, FeatureKeyTable& keys, CharReader& in,
                        std::string_view fileName, Gff3Reading how = {});

/// Appends copies of the features held for the record's name to its feature
/// list (creating the list), and marks that seqid as attached; thousands of
/// them are copied on annotation.threads threads. A record whose
/// name no seqid has is left as it is. Returns true when features were added.
bool attachFeatures(Sequence& record, Gff3Annotation& annotation);

/// Warns once, when any feature line named a seqid that no record took, with
/// the number of such lines and the first such seqid.
void reportUnattachedFeatures(const Gff3Annotation& annotation);

/// The reading state of one GFF3 file that carries its sequences after
/// "##FASTA": the annotation lines at its head are held, then the records
/// stream one at a time.
struct Gff3Input {
  std::string fileName;
  bool headRead = false;
  Gff3Annotation annotation;
};

/// Reads the next record of a GFF3 file with sequences: the first call reads
/// and holds the annotation lines, every call then reads one FASTA record
/// (name percent-decoded, as the writer encodes it; no comment unless the
/// header has text after the name) and attaches its features.
/// Returns false, with the record empty, when no record is left; at that
/// point the unattached feature lines of the file are reported.
bool readGff3(Sequence& record, const Alphabet& alphabet, FeatureKeyTable& keys, CharReader& in,
              Gff3Input& input);
/// Appends every record of the file.
void readGff3(SequenceSet& set, const Alphabet& alphabet, FeatureKeyTable& keys, CharReader& in,
              std::string_view fileName);

/// GFF3 output in the making: pieces are taken one at a time and written out
/// by finishGff3, because every feature line comes before the sequences.
struct Gff3Output {
  std::uint16_t width = 60;     // FASTA line width
  std::string regions;          // "##sequence-region" lines
  std::string featureLines;
  std::string sequences;        // the FASTA part
  std::unordered_set<std::string> seqids;  // written so far; each one is used once
  std::unordered_set<std::string> ids;     // ID values written so far
  // The next suffix to try for a name already taken, so that many pieces of
  // one name cost no search through all the suffixes taken before.
  std::unordered_map<std::string, std::uint64_t> suffixes;
  std::uint64_t generatedIds = 0;          // IDs made up for features without one
};

/// Takes one piece: a "##sequence-region" line (none for an empty piece), one
/// line per segment of each feature (source "seqcut", score '.', the strand of
/// the feature or of the segment, CDS phases from /codon_start and the lengths
/// of the segments before in transcription order, attributes from the
/// qualifiers with ID first), and its sequence for the FASTA part. Seqids
/// and IDs are made unique within the file (a suffix "_2", "_3", ...);
/// a feature of several segments without an ID gets one; Parent and
/// Derives_from keep only the values that name an ID of the same piece.
/// Segments are clipped to the piece; a feature left without one is skipped.
/// A partial start or end adds start_range=.,START or end_range=END,. to its
/// line; a circular record gets a region line with Is_circular=true first.
void writeGff3(const Sequence& piece, Gff3Output& output);
/// Writes "##gff-version 3", the region lines, the feature lines, "##FASTA"
/// and the sequences, then empties the output state.
void finishGff3(Gff3Output& output, CharWriter& out);
/// The whole set as one file.
void writeGff3(const SequenceSet& set, CharWriter& out, std::uint16_t width);
