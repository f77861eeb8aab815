// The line-record pool: blocks carved from large chunks, counted against a
// byte budget, and the blocks given back kept for reuse, one list per size;
// the chunks are never unmapped.
#include "platform/heap.h"

#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace zeb {

namespace heap_state {
std::size_t budget = default_heap_budget;
char* chunk_next = nullptr;
std::size_t chunk_left = 0;
void* given_back[largest_reused_bytes / 16 + 1] = {};
} // namespace heap_state

namespace {

// Chunks grow from the first size to the largest, so that a small text
// takes little memory and a large one few chunks.
constexpr std::size_t first_chunk_bytes = 64 * 1024;
constexpr std::size_t largest_chunk_bytes = 256 * 1024;

struct chunk {
    char* start;
    std::size_t size;
    std::size_t used; // bytes handed out, up to where the current block ends
};
// Every chunk mapped stays reachable until the end; the first chunks_in_use
// of them have handed out blocks since the last release, the last of those
// is the current chunk.
std::vector<chunk> chunks;
std::size_t chunks_in_use = 0;
std::size_t next_chunk_bytes = first_chunk_bytes;

// A chunk of fresh memory. Its pages are mapped at once: line records fill a
// chunk from end to end as soon as a file is read, and one request costs far
// less than a page fault for every page.
char* map_chunk(std::size_t size) {
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    ASAN_POISON_MEMORY_REGION(start, size);
    return static_cast<char*>(start);
}

void note_current_chunk_used() {
    if (chunks_in_use == 0) return;
    chunk& current = chunks[chunks_in_use - 1];
    current.used = current.size - heap_state::chunk_left;
}

} // namespace

void* heap_state::take_from_new_chunk(std::size_t bytes) {
    note_current_chunk_used();
    // A chunk kept from before the last release, else a new one in its place.
    if (chunks_in_use == chunks.size() || chunks[chunks_in_use].size < bytes) {
        const std::size_t size = bytes > next_chunk_bytes ? bytes : next_chunk_bytes;
        char* fresh = map_chunk(size);
        if (!fresh) return nullptr;
        try {
            chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(chunks_in_use),
                          {fresh, size, 0});
        } catch (const std::bad_alloc&) { // no room to remember it: as if it were not had
            munmap(fresh, size);
            return nullptr;
        }
    }
    chunk& taken = chunks[chunks_in_use++];
    if (next_chunk_bytes < largest_chunk_bytes) next_chunk_bytes *= 2;
    ASAN_UNPOISON_MEMORY_REGION(taken.start, bytes);
    chunk_next = taken.start + bytes;
    chunk_left = taken.size - bytes;
    budget -= bytes;
    return taken.start;
}

// A block given back holds the next of its size in its first bytes.
void* heap_state::take_given_back(std::size_t bytes) {
    void*& first = given_back[bytes / 16];
    void* block = first;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    std::memcpy(&first, block, sizeof first);
    std::memset(block, 0, bytes);
    budget -= bytes;
    return block;
}

void heap_give_back(void* block, std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t{15};
    if (!block || bytes == 0 || bytes > heap_state::largest_reused_bytes) return;
    void*& first = heap_state::given_back[bytes / 16];
    std::memcpy(block, &first, sizeof first);
    ASAN_POISON_MEMORY_REGION(block, bytes);
    first = block;
    heap_state::budget += bytes;
}

void heap_set_budget(std::size_t bytes) {
    heap_state::budget = bytes;
}

std::size_t heap_mapped_bytes() {
    std::size_t total = 0;
    for (const chunk& each : chunks) total += each.size;
    return total;
}

void heap_release_all() {
    note_current_chunk_used();
    for (std::size_t i = 0; i < chunks_in_use; ++i) {
        chunk& each = chunks[i];
        ASAN_UNPOISON_MEMORY_REGION(each.start, each.used); // blocks given back too
        std::memset(each.start, 0, each.used);
        ASAN_POISON_MEMORY_REGION(each.start, each.used);
        each.used = 0;
    }
    chunks_in_use = 0;
    next_chunk_bytes = first_chunk_bytes;
    for (void*& first : heap_state::given_back) first = nullptr;
    heap_state::chunk_next = nullptr;
    heap_state::chunk_left = 0;
}

} // namespace zeb
