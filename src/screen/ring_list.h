// The list of a ring's first 20 slots, which the prompts that choose a slot
// show beside them.
#pragma once

#include "buffer/rings.h"

namespace zeb {

constexpr int listed_slots = 20;  // slots show_ring lists
constexpr int excerpt_bytes = 30; // bytes of a group's first line in the list

// List slots 0..19 of ring, each as " %d : %s" with the first 30 bytes of
// the group's first line, in a side window (columns 35-75, rows 2-22 of the
// screen), which stays set for the caller's prompt in its first row. An
// empty slot shows spaces; a group that holds no line shows "(no line)".
// Returns 0.
int show_ring(const line_ring& ring);

} // namespace zeb
