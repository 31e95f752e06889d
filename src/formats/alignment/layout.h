// How the alignment writers lay out records that take more than one line.
#pragma once

/// Sequential: each record's lines together, one record after another.
/// Interleaved: blocks of lines, one line of each record per block, with a
/// blank line after each block.
enum class BlockLayout { sequential, interleaved };
