// PHYLIP alignment output, sequential or interleaved.
#pragma once

#include <cstdint>

#include "core/char_writer.h"
#include "core/sequence.h"
#include "formats/alignment/layout.h"

void writePhylip(const SequenceSet& set, CharWriter& out, BlockLayout layout, std::uint16_t width,
                 std::uint16_t block);
