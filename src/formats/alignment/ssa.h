// SSA format: sequence lines and numbered assignment tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/char_reader.h"
#include "core/char_writer.h"
#include "core/sequence.h"
#include "formats/alignment/layout.h"
#include "formats/plain/fasta.h"

/// Reads records keeping the assignment track `track` (1 to 9). Text before
/// the first '>' is skipped; without a '>' there is no record.
LeadIn readSsa(Sequence& record, const Alphabet& alphabet, CharReader& in, int track);
void readSsa(SequenceSet& set, const Alphabet& alphabet, CharReader& in, int track);
void writeSsa(const Sequence& record, CharWriter& out, BlockLayout layout, std::uint16_t width,
              std::uint16_t block);
void writeSsa(const SequenceSet& set, CharWriter& out, BlockLayout layout, std::uint16_t width,
              std::uint16_t block);
