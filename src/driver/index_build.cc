/*
 * Builds the index files of each operand. After the command line is checked, a file is opened, its
 * compression decides how it is read, and its text goes in pieces of up to 1 MiB to a FaiBuilder.
 * For BGZF the block index is made first, because the reader that inflates the text is opened with
 * it. Index files are written only once the whole text was indexed and its kind agrees with -I.
 */
#include "driver/index_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/decompress.h"
#include "core/gzi.h"
#include "core/diag.h"
#include "driver/output_file.h"
#include "formats/plain/fai.h"

namespace {

const char* compressionName(Compression kind) {
  switch (kind) {
    case Compression::bzip2: return "bzip2";
    case Compression::xz: return "xz";
    case Compression::zstd: return "zstd";
    case Compression::compress: return "compress";
    // Also takes in Compression::none, but indexFile() asks only for the names of kinds it
    // refuses, and neither none nor gzip is among those.
    default: return "gzip";
  }
}

// Writes text to path through a temporary file beside it (see OutputFile);
// false after the reason was reported.
bool writeIndexFile(const std::string& path, const std::string& text) {
  OutputFile file(path, std::nullopt);
  file.writer().write(text);
  return file.commit();
}

// Indexes one operand; false after its error was reported.
bool indexFile(const std::string& path, const std::string& inputFormat) {
  // The file as it is: its first bytes tell its compression, and a BGZF
  // file's block headers give its .gzi.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reportError("Cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // Closes the file on every return below. It is declared before the block reader, so it is
  // destroyed after it and the descriptor outlives the reader that uses it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const Compression kind = compressionAtStart(fd);
  if (kind != Compression::none && kind != Compression::gzip) {
    reportError("%s is %s-compressed: only plain and BGZF files can be indexed (recompress it with bgzip)\n",
                path.c_str(), compressionName(kind));
    return false;
  }
  // Both stay empty for a plain file: blocks then selects the reading by pread() below, and gzi
  // decides at the end whether a .gzi is written.
  std::optional<std::string> gzi;
  std::optional<BgzfReader> blocks;
  if (kind == Compression::gzip) {
    if (!startsAsBgzf(fd)) {
      reportError("%s is gzip but not BGZF: an index needs blocked gzip (recompress it with bgzip)\n", path.c_str());
      return false;
    }
    // The .gzi comes from a walk over the block headers, before anything
    // is inflated.
    std::string why;
    gzi = buildGzi(fd, &why);
    if (!gzi) {
      reportError("Cannot read %s: %s\n", path.c_str(), why.c_str());
      return false;
    }
    blocks = BgzfReader::open(fd, *gzi);
    if (!blocks) {
      reportError("Cannot read %s: %s\n", path.c_str(), "corrupt or truncated BGZF data");
      return false;
    }
    // Every block in turn, inflated ahead on a few threads.
    std::vector<std::size_t> all(blocks->blocks());
    for (std::size_t b = 0; b < all.size(); ++b) all[b] = b;
    blocks->readAhead(std::move(all));
  }
  FaiBuilder builder;
  std::string buffer;
  constexpr std::size_t kPiece = 1 << 20;
  // The offset counts inflated bytes for BGZF and bytes of the file itself otherwise.
  for (std::uint64_t offset = 0;;) {
    if (blocks) {
      // The last request shrinks to what is left: 2,500,000 bytes are read as 1,048,576 twice and
      // then 402,848. After that n is 0, and the empty buffer ends the loop.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, blocks->size() - offset));
      if (!blocks->read(offset, n, buffer)) {
        reportError("Cannot read %s: %s\n", path.c_str(), "corrupt or truncated BGZF data");
        return false;
      }
    } else {
      // Made full size again each time, since the read before may have cut it down.
      buffer.resize(kPiece);
      ssize_t n = ::pread(fd, buffer.data(), kPiece, static_cast<off_t>(offset));
      // An interrupted read is tried again at the same offset, which has not moved yet.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reportError("Cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
      }
      buffer.resize(static_cast<std::size_t>(n));
    }
    if (buffer.empty()) break;
    // Moves by what was really read, so a short read leaves no gap.
    offset += buffer.size();
    // A false answer ends the reading early; the outcome is taken from finish() just as after a
    // full read.
    if (!builder.feed(std::span<const char>(buffer.data(), buffer.size()))) break;
  }
  std::optional<FaiIndex> index = builder.finish();
  if (!index) {
    const FaiError& error = *builder.error();
    if (error.line == 0) {
      reportError("Cannot index %s: %s\n", path.c_str(), error.message.c_str());
    } else {
      reportError("Cannot index %s line %llu: %s\n", path.c_str(), static_cast<unsigned long long>(error.line),
                  error.message.c_str());
    }
    return false;
  }
  const bool fastq = index->kind == FaiKind::fastq;
  // Only an explicit fasta or fastq can disagree with the file; with auto or tab either kind is
  // accepted. The comparison needs the lower case that writeIndexes() gives the name.
  if ((inputFormat == "fasta" && fastq) || (inputFormat == "fastq" && !fastq)) {
    reportError("%s is %s, not %s as -I says\n", path.c_str(), fastq ? "FASTQ" : "FASTA", inputFormat.c_str());
    return false;
  }
  // The .gzi goes first, so when it cannot be written no new .fai is written either.
  if (gzi && !writeIndexFile(path + ".gzi", *gzi)) return false;
  return writeIndexFile(path + ".fai", formatFai(*index));
}

}  // namespace

int writeIndexes(const Options& options) {
  const bool cuts = options.whole || options.searchPattern || options.assignmentPattern ||
                    options.featurePattern || options.translations || options.checkTranslations;
  if (cuts) {
    reportError("--index writes indexes only: it takes no option that cuts pieces\n");
    return 1;
  }
  if (options.operands.empty()) {
    reportError("--index needs files: standard input cannot be indexed\n");
    return 1;
  }
  // All operands are looked at before the first is indexed, so a "-" at the end of the list stops
  // the run before anything is written.
  for (const std::string& operand : options.operands) {
    if (operand == "-") {
      reportError("--index needs files: standard input cannot be indexed\n");
      return 1;
    }
  }
  std::string format = options.inputFormat;
  // Lowers ASCII letters only, whatever the locale: 'F' is 70 and becomes 102, 'f'.
  for (char& c : format) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (format != "fasta" && format != "fastq" && format != "tab" && format != "auto") {
    reportError("--index reads FASTA and FASTQ files, not %s\n", format.c_str());
    return 1;
  }
  for (const std::string& operand : options.operands)
    if (!indexFile(operand, format)) return 2;
  return 0;
}
