// Copying lines into the yank ring and putting a remembered group back below
// the current line.
#pragma once

#include "buffer/rings.h"

#include <cstdint>

namespace zeb {

// Copy count lines from the current one on (fewer at the end of the file)
// into a new group at the front of yank_ring. Changes neither the text nor
// the position. Returns 0, or no_memory when memory ran out, and then
// nothing is pushed (the records taken are given back).
int yank_lines(std::int16_t count);

// Insert a copy of the group in slot of ring below the current line, in its
// order; the cursor ends at column 0 of the last line put. A slot outside
// 0..31 or an empty slot does nothing. The group stays in its slot. Returns
// 0, or split_line's verdict for the first line that could not be added
// (no_memory, store_full): the lines put before it stay.
int put_group(const line_ring& ring, std::int16_t slot);

} // namespace zeb
