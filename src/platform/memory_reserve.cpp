// The reserve behind operator new.
#include "platform/memory_reserve.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace zeb {

namespace {

// Enough for the names and messages of a save many times over; small enough
// to come from the allocator's own heap, which its small blocks reuse.
constexpr std::size_t reserve_bytes = 64 * 1024;
void* reserve = nullptr;

// operator new's handler: the first failure frees the reserve and lets the
// allocation try again; the next one, with none left, is std::bad_alloc.
void give_up_reserve() {
    if (!reserve) throw std::bad_alloc();
    std::free(reserve);
    reserve = nullptr;
}

} // namespace

void keep_memory_reserve() {
    renew_memory_reserve();
    std::set_new_handler(give_up_reserve);
}

void renew_memory_reserve() {
    if (reserve) return;
    reserve = std::malloc(reserve_bytes);
    if (reserve)
        std::memset(reserve, 0, reserve_bytes); // memory the system has given, not promised
}

} // namespace zeb
