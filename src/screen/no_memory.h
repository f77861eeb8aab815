// The out-of-memory message and the pause after a message. Kept apart from the
// painter so that the editing code can show it without depending on the rest
// of the screen: the caller reports and returns its verdict, and its own
// caller decides what happens next.
#pragma once

#include <cstdint>

namespace zeb {

// Show "No more memory / malloc failed. ok? " at column 3 of screen row 2 on
// standard output, yellow for severity 0, red otherwise.
void report_no_memory(std::int16_t severity);

// Read a reply line into settings.reply_buffer and ignore it (the answer to
// "ok?").
void wait_for_reply();

// report_no_memory, then wait_for_reply: the pause of an edit that found no
// memory for a line.
void report_no_memory_and_wait(std::int16_t severity);

} // namespace zeb
