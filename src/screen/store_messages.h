// The messages of an edit that the store refused: no memory for a line, no
// room for another line. They only paint; the caller at the edge then waits
// for the user to acknowledge them.
#pragma once

#include <cstdint>

namespace zeb {

// Show "No more memory / malloc failed. ok? " at column 3 of screen row 2 on
// standard output, yellow for severity 0, red otherwise.
void report_no_memory(std::int16_t severity);

// Show, in red at the same place, that the text holds max_store_lines lines,
// the most a text can hold, so that no line can be added.
void report_store_full();

} // namespace zeb
