// Copying lines into the yank ring, putting a remembered group back below the
// current line, and the list of a ring's first 20 slots.
#pragma once

#include "buffer/rings.h"

#include <cstdint>

namespace zeb {

constexpr int listed_slots = 20;  // slots show_ring lists
constexpr int excerpt_bytes = 30; // bytes of a group's first line in the list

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

// List slots 0..19 of ring, each as " %d : %s" with the first 30 bytes of
// the group's first line, in a side window (columns 35-75, rows 2-22 of the
// screen), which stays set for the caller's prompt in its first row. An
// empty slot shows spaces; a group that holds no line shows "(no line)".
// Returns 0.
int show_ring(const line_ring& ring);

} // namespace zeb
