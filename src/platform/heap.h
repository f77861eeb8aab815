// The heap that line records come from: a pool with a byte budget, so that
// "free memory" is a number the program can ask for and tests can make small.
// Blocks are never given back while the program runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sanitizer/asan_interface.h>

namespace zeb {

// The pool's state. It lives here so that taking a block, which reading a
// file does for every line, is a few inline instructions; nothing outside
// the heap touches it.
namespace heap_state {
extern std::size_t budget;     // bytes that may still be taken
extern char* chunk_next;       // the next free byte of the current chunk
extern std::size_t chunk_left; // bytes left in the current chunk
// heap_take when the current chunk cannot hold the block.
void* take_from_new_chunk(std::size_t bytes);
} // namespace heap_state

// A block of `bytes` bytes (aligned to 16) from the pool, or nullptr when the
// budget does not hold it. The budget counts the bytes rounded up to 16. A
// block reads as zeros until it is written. Under AddressSanitizer the pool's
// memory is poisoned until it is taken, so that a read or write past the
// last block, or through a block given back by heap_release_all, is caught.
inline void* heap_take(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t{15};
    if (bytes > heap_state::budget) return nullptr;
    if (bytes > heap_state::chunk_left) return heap_state::take_from_new_chunk(bytes);
    void* block = heap_state::chunk_next;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    heap_state::chunk_next += bytes;
    heap_state::chunk_left -= bytes;
    heap_state::budget -= bytes;
    return block;
}

// Bytes of the budget not yet taken (saturated to 32 bits).
inline std::uint32_t heap_free_bytes() {
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(heap_state::budget < most ? heap_state::budget : most);
}

// Set the budget (the bytes that may still be taken from now on).
void heap_set_budget(std::size_t bytes);

// Give every block back at once, for a run that starts the program afresh in
// the same process (fuzzing). Every block taken before is invalid afterwards;
// the budget is set anew with heap_set_budget. The pool keeps its chunks for
// the blocks taken next, with the bytes used in them zeroed again, so that a
// fresh start costs no mapping of memory and blocks read as they would from
// a new pool.
void heap_release_all();

// The program's budget: large enough that the line limit always binds first.
constexpr std::size_t default_heap_budget = std::size_t{64} << 20;

} // namespace zeb
