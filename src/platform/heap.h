// The heap that line records come from: a pool with a byte budget, so that
// "free memory" is a number the program can ask for and tests can make small.
// A block given back (the records of a group that fell off a ring) is reused
// by the next block of its size, so the budget counts what is in use and an
// editing session of any length stays within it. The pool's memory itself is
// never unmapped while the program runs.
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
// Blocks of up to this many bytes are reused when given back.
constexpr std::size_t largest_reused_bytes = 256;
extern std::size_t budget;     // bytes that may still be taken
extern char* chunk_next;       // the next free byte of the current chunk
extern std::size_t chunk_left; // bytes left in the current chunk
// The blocks given back, by size / 16: each holds the next of its size.
extern void* given_back[largest_reused_bytes / 16 + 1];
// heap_take when the current chunk cannot hold the block.
void* take_from_new_chunk(std::size_t bytes);
// heap_take of a block given back before.
void* take_given_back(std::size_t bytes);
} // namespace heap_state

// A block of `bytes` bytes (aligned to 16) from the pool, or nullptr when the
// budget does not hold it. The budget counts the bytes rounded up to 16. A
// block reads as zeros until it is written, a reused one too. Under
// AddressSanitizer the pool's memory is poisoned until it is taken, so that
// a read or write past the last block, or through a block given back, is
// caught.
inline void* heap_take(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t{15};
    if (bytes > heap_state::budget) return nullptr;
    if (bytes <= heap_state::largest_reused_bytes && heap_state::given_back[bytes / 16])
        return heap_state::take_given_back(bytes);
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

// Give back a block that heap_take(bytes) gave, for good: the budget counts
// its bytes free again, and a later heap_take of the same size reuses it.
// A block of more than largest_reused_bytes is kept as it is (the budget
// does not get it back); line records are far smaller.
void heap_give_back(void* block, std::size_t bytes);

// Set the budget (the bytes that may still be taken from now on).
void heap_set_budget(std::size_t bytes);

// The bytes of memory the pool has mapped, reused or not.
std::size_t heap_mapped_bytes();

// Give every block back at once, for a run that starts the program afresh in
// the same process (fuzzing). Every block taken or given back before is
// invalid afterwards;
// the budget is set anew with heap_set_budget. The pool keeps its chunks for
// the blocks taken next, with the bytes used in them zeroed again, so that a
// fresh start costs no mapping of memory and blocks read as they would from
// a new pool.
void heap_release_all();

// The program's budget: room for the most lines a text holds and for both
// rings full of groups of ten thousand lines each.
constexpr std::size_t default_heap_budget = std::size_t{64} << 20;

} // namespace zeb
