// The heap that line records come from: a pool with a byte budget, so that
// "free memory" is a number the program can ask for and tests can make small.
// Blocks are never given back while the program runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb {

// A block of `bytes` bytes from the pool, or nullptr when the budget does not
// hold it.
void* heap_take(std::size_t bytes);

// Bytes of the budget not yet taken (saturated to 32 bits).
std::uint32_t heap_free_bytes();

// Set the budget (the bytes that may still be taken from now on).
void heap_set_budget(std::size_t bytes);

// Give every block back to the system at once, for a run that starts the
// program afresh in the same process (fuzzing). Every block taken before is
// invalid afterwards; the budget is set anew with heap_set_budget.
void heap_release_all();

// The program's budget: large enough that the line limit always binds first.
constexpr std::size_t default_heap_budget = std::size_t{64} << 20;

} // namespace zeb
