// Copying lines into the yank ring and putting a remembered group back below
// the current line.
#pragma once

#include "buffer/rings.h"

#include <cstdint>

namespace zeb {

// Copy count lines from the current one on (fewer at the end of the file)
// into a new group at the front of yank_ring. Changes neither the text nor
// the position. Returns 0; -1 when memory ran out (after the message and a
// reply line), and then nothing is pushed.
int yank_lines(std::int16_t count);

// Insert a copy of the group in slot of ring below the current line, in its
// order; the cursor ends at column 0 of the last line put. A slot outside
// 0..31 or an empty slot does nothing; without memory the lines put so far
// stay. The group stays in its slot. Returns 0.
int put_group(const line_ring& ring, std::int16_t slot);

} // namespace zeb
