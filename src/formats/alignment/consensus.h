// Consensus layout: name, comment lines, symbols between backslashes.
#pragma once

#include <cstdint>

#include "core/char_writer.h"
#include "core/sequence.h"

void writeConsensus(const Sequence& record, CharWriter& out, std::uint16_t width);
void writeConsensus(const SequenceSet& set, CharWriter& out, std::uint16_t width);
