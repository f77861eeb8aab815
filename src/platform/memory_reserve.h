// A reserve of memory for the moment the system has no more: the few small
// allocations that a save, its message or a file name needs are then made
// from it, so that the text can still be written after "No more memory".
#pragma once

namespace zeb {

// Take the reserve and install the handler that gives it up when an
// allocation fails (once; start-up does it). A failure once the reserve is
// spent is std::bad_alloc, which the key loop's caller reports as "No more
// memory", abandoning what was under way.
void keep_memory_reserve();

// Take the reserve again when it was spent and memory can be had.
void renew_memory_reserve();

} // namespace zeb
