// PHYLIP alignment output, sequential or interleaved.
#pragma once

#include <cstdint>

#include "core/char_writer.h"
#include "core/sequence.h"

void writePhylip(const SequenceSet& set, CharWriter& out, bool interleaved, std::uint16_t width,
                 std::uint16_t block);
