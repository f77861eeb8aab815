// The out-of-memory message. Kept apart from the painter so that the editing
// code can show it without depending on the rest of the screen.
#pragma once

#include <cstdint>

namespace zeb {

// Show "No more memory / malloc failed. ok? " at column 3 of screen row 2 on
// standard output, yellow for severity 0, red otherwise.
void report_no_memory(std::int16_t severity);

} // namespace zeb
