// The line-record pool: blocks carved from large chunks, counted against a
// byte budget, never given back.
#include "platform/heap.h"

#include <sys/mman.h>
#include <vector>

namespace zeb {

namespace heap_state {
std::size_t budget = default_heap_budget;
char* chunk_next = nullptr;
std::size_t chunk_left = 0;
} // namespace heap_state

namespace {

// Chunks grow from the first size to the largest, so that a small text
// takes little memory and a large one few chunks.
constexpr std::size_t first_chunk_bytes = 64 * 1024;
constexpr std::size_t largest_chunk_bytes = 256 * 1024;

struct chunk {
    void* start;
    std::size_t size;
};
std::vector<chunk> chunks; // every chunk stays reachable until the end
std::size_t next_chunk_bytes = first_chunk_bytes;

// A chunk of fresh memory. Its pages are mapped at once: line records fill a
// chunk from end to end as soon as a file is read, and one request costs far
// less than a page fault for every page.
void* map_chunk(std::size_t size) {
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

} // namespace

void* heap_state::take_from_new_chunk(std::size_t bytes) {
    const std::size_t size = bytes > next_chunk_bytes ? bytes : next_chunk_bytes;
    void* fresh = map_chunk(size);
    if (!fresh) return nullptr;
    chunks.push_back({fresh, size});
    if (next_chunk_bytes < largest_chunk_bytes) next_chunk_bytes *= 2;
    chunk_next = static_cast<char*>(fresh) + bytes;
    chunk_left = size - bytes;
    budget -= bytes;
    return fresh;
}

void heap_set_budget(std::size_t bytes) {
    heap_state::budget = bytes;
}

void heap_release_all() {
    for (const chunk& each : chunks) munmap(each.start, each.size);
    chunks.clear();
    next_chunk_bytes = first_chunk_bytes;
    heap_state::chunk_next = nullptr;
    heap_state::chunk_left = 0;
}

} // namespace zeb
