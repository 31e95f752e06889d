#include "driver/index_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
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
  BGZF* in = ::bgzf_open(path.c_str(), "r");
  if (in == nullptr) {
    reportError("Cannot open %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  const int compression = ::bgzf_compression(in);
  if (compression == gzip) {
    ::bgzf_close(in);
    reportError("%s is gzip but not BGZF: an index needs blocked gzip (recompress it with bgzip)\n", path.c_str());
    return false;
  }
  const bool blocked = compression == bgzf;
  // The blocks are inflated on a few threads of htslib's. htslib builds no
  // .gzi while it reads on threads, so the .gzi comes from a walk over the
  // block headers instead.
  std::optional<std::string> gzi;
  if (blocked) {
    std::string why;
    gzi = buildGzi(fd, &why);
    if (!gzi) {
      ::bgzf_close(in);
      reportError("Cannot read %s: %s\n", path.c_str(), why.c_str());
      return false;
    }
    (void)::bgzf_mt(in, 4, 64);
  }
  FaiBuilder builder;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::bgzf_read(in, buffer.data(), buffer.size());
    if (n < 0) {
      ::bgzf_close(in);
      reportError("Cannot read %s: %s\n", path.c_str(), blocked ? "corrupt or truncated BGZF data" : std::strerror(errno));
      return false;
    }
    if (n == 0) break;
    if (!builder.feed(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  std::optional<FaiIndex> index = builder.finish();
  if (!index) {
    ::bgzf_close(in);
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
  if ((inputFormat == "fasta" && fastq) || (inputFormat == "fastq" && !fastq)) {
    ::bgzf_close(in);
    reportError("%s is %s, not %s as -I says\n", path.c_str(), fastq ? "FASTQ" : "FASTA", inputFormat.c_str());
    return false;
  }
  ::bgzf_close(in);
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
  for (const std::string& operand : options.operands) {
    if (operand == "-") {
      reportError("--index needs files: standard input cannot be indexed\n");
      return 1;
    }
  }
  std::string format = options.inputFormat;
  for (char& c : format) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (format != "fasta" && format != "fastq" && format != "tab" && format != "auto") {
    reportError("--index reads FASTA and FASTQ files, not %s\n", format.c_str());
    return 1;
  }
  // htslib's own messages would repeat ours.
  ::hts_set_log_level(HTS_LOG_OFF);
  for (const std::string& operand : options.operands)
    if (!indexFile(operand, format)) return 2;
  return 0;
}
