// Sequence records and sets of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/alphabet.h"
#include "core/byte_vector.h"
#include "core/features_model.h"

/// Codes of a sequence: one byte per position.
using Codes = ByteVector;

/// What the characters of an assignment line stand for. A track (painted
/// features, secondary structure) is mirrored by reverse complement so that
/// brackets stay paired; per-position qualities are only reversed.
enum class AssignmentKind : std::uint8_t { track, quality };

/// The shape of a record's molecule, as a GenBank LOCUS or EMBL ID line
/// gives it.
enum class Topology : std::uint8_t { linear, circular };

/// Where a piece lies in the record it was cut from: 0-based, end exclusive,
/// forward-strand positions of the source.
struct PieceOrigin {
  struct Block {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool otherStrand = false;  // read from the strand opposite the piece's (trans-splicing)
  };
  std::string source;          // the source record's name
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool reverse = false;        // the piece reads the source's reverse strand
  std::vector<Block> blocks;   // joined segments as they lie in the source; empty: one block
};

/// The most positions a record holds: lengths and positions are 32-bit.
inline constexpr std::uint64_t kLongestRecord = 4294967295;

/// Ends the run with status 2 and "Error: NAME: record longer than
/// 4294967295 letters" when a record of `letters` positions cannot be held;
/// returns otherwise.
void refuseOverlongRecord(const std::optional<std::string>& name, std::uint64_t letters);

struct Sequence {
  // Every member has its initializer; a constructor of its own (not
  // "= default") keeps Sequence{} and emplace_back() from first clearing all
  // of the record's bytes, which cost more than the initializers on a
  // million pieces.
  Sequence() noexcept {}

  std::optional<std::string> name;          // none until a reader or an operation sets it
  const Alphabet* alphabet = nullptr;       // not owned
  std::uint32_t length = 0;                 // number of positions
  Codes codes;                              // length codes, or empty when there are none
  std::optional<std::string> assignment;    // exactly length characters when present
  std::optional<std::string> comment;       // "" is a present, empty comment
  std::optional<FeatureList> features;      // none: no list; an empty list is different
  AssignmentKind assignmentKind = AssignmentKind::track;
  std::optional<PieceOrigin> origin;        // set on pieces by the operations that cut them
  // Two-letter entry type of an NBRF record ("P1", "DL", ...) as read, so a
  // whole record is written back with it; "" for records from elsewhere and
  // for cut pieces, whose type the NBRF writer tells from their letters.
  std::string nbrfType;
  // What a GenBank or EMBL record says of itself beside its name, kept so
  // that the whole record is written back with it; none for cut pieces.
  std::optional<Topology> topology;         // from the LOCUS or ID line
  std::optional<std::string> definition;    // DEFINITION or DE lines, joined by blanks
  std::optional<std::string> version;       // VERSION line ("X1.2 GI:3"); accession.SV for EMBL

  bool hasCodes() const { return !codes.empty(); }
};

/// The allocator of a SequenceSet's blocks. A record is larger than the
/// deque's block size, so each block holds one record, and a set that streams
/// (a piece added, the set emptied, over and over) would take a block from the
/// heap and give it back for every piece. The last few blocks given back are
/// kept, per thread, for the next ones asked for.
template <class T>
struct BlockCache {
  using value_type = T;
  BlockCache() = default;
  template <class U>
  BlockCache(const BlockCache<U>&) noexcept {}

  T* allocate(std::size_t n) {
    Kept& kept = keptBlocks();
    if (kept.count != 0 && kept.bytes == n * sizeof(T)) return static_cast<T*>(kept.blocks[--kept.count]);
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    Kept& kept = keptBlocks();
    if (kept.count == 0) kept.bytes = n * sizeof(T);
    if (kept.count < Kept::kMost && kept.bytes == n * sizeof(T)) {
      kept.blocks[kept.count++] = block;
      return;
    }
    ::operator delete(block);
  }
  template <class U>
  bool operator==(const BlockCache<U>&) const noexcept {
    return true;  // a block may go back to any cache: all come from the heap
  }

 private:
  struct Kept {
    static constexpr std::size_t kMost = 4;
    void* blocks[kMost] = {};
    std::size_t count = 0;
    std::size_t bytes = 0;  // the size of every kept block
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() {
      while (count != 0) ::operator delete(blocks[--count]);
    }
  };
  static Kept& keptBlocks() {
    thread_local Kept kept;
    return kept;
  }
};

struct SequenceSet {
  // A deque: records never move as the set grows, so a million reads cost no
  // copies of ever larger arrays (and no first touches of their pages).
  std::deque<Sequence, BlockCache<Sequence>> sequences;
};

/// The symbols of a record as its alphabet spells them ("" without codes).
std::string symbolsOf(const Sequence& sequence);

/// How many positions a writer can spell: the record's length, but no more
/// than it has codes, and none without an alphabet.
inline std::uint32_t spelledLength(const Sequence& record) {
  if (record.alphabet == nullptr) return 0;
  return record.length < record.codes.size() ? record.length : static_cast<std::uint32_t>(record.codes.size());
}
/// The symbol at position `p` as writers show it: '.' past the record's codes
/// or when it has no alphabet.
inline char symbolOrDot(const Sequence& record, std::uint64_t p) {
  return p < record.codes.size() && record.alphabet != nullptr ? record.alphabet->symbolOf(record.codes[p]) : '.';
}
/// The assignment character at position `p`: '.' past the assignment or
/// without one.
inline char assignedOrDot(const Sequence& record, std::uint64_t p) {
  return record.assignment && p < record.assignment->size() ? (*record.assignment)[p] : '.';
}

/// Makes an absent text present and empties a present one, keeping its room.
inline void emptyKeepingRoom(std::optional<std::string>& text) {
  if (text) text->clear();
  else text.emplace();
}

/// The text a reader's records carry beside their name and codes.
enum class Carries { comment, quality };

/// Empties a record for the next one a reader reads into it, keeping the room
/// of its name, codes and the text it carries: it then holds what Sequence{}
/// does but for `alphabet`, a present, empty name and, present and empty, the
/// comment or (as a quality line) the assignment line.
inline void startRecord(Sequence& record, const Alphabet& alphabet, Carries carries) {
  record.alphabet = &alphabet;
  record.length = 0;
  record.codes.clear();
  emptyKeepingRoom(record.name);
  if (carries == Carries::comment) {
    emptyKeepingRoom(record.comment);
    record.assignment.reset();
    record.assignmentKind = AssignmentKind::track;
  } else {
    emptyKeepingRoom(record.assignment);
    record.comment.reset();
    record.assignmentKind = AssignmentKind::quality;
  }
  record.features.reset();
  record.origin.reset();
  record.nbrfType.clear();
  record.topology.reset();
  record.definition.reset();
  record.version.reset();
}

/// Appends the codes of the bytes of `text` through the alphabet's lookup,
/// leaving out those for which isLayout(c) holds (the blanks between the
/// symbols of a line). Room is made for every byte at once; the write
/// position moves past symbols only, so there is no branch per byte.
template <class IsLayout>
void appendCodes(Codes& codes, const Alphabet& alphabet, std::span<const char> text, IsLayout isLayout) {
  const std::size_t base = codes.size();
  if (base + text.size() > codes.capacity()) codes.reserve(std::max(base + text.size(), 2 * codes.capacity()));
  codes.resizeUninitialized(base + text.size());
  std::uint8_t* out = codes.data() + base;
  for (char c : text) {
    *out = alphabet.lookup[static_cast<unsigned char>(c)];
    out += isLayout(c) ? 0 : 1;
  }
  codes.resizeUninitialized(static_cast<std::size_t>(out - codes.data()));
}
