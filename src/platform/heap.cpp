// The line-record pool: blocks carved from large chunks, counted against a
// byte budget, and the blocks given back kept for reuse, one list per size;
// the chunks are never unmapped.
#include "platform/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// The size of a huge page, of which every chunk after the first two is one
// (see map_huge_chunk).
constexpr std::size_t huge_chunk_bytes = 2 * 1024 * 1024;
// The sizes of the chunks in the order they are mapped, the last for all
// that follow: a text of up to about two thousand lines takes little memory,
// and a larger one few chunks, each quick to map.
constexpr std::size_t chunk_sizes[] = {64 * 1024, 128 * 1024, huge_chunk_bytes};
constexpr std::size_t last_chunk_size = std::size(chunk_sizes) - 1;
// The chunk taken where a huge one cannot be had (the address space is
// short of room for it): the text still gets every record the budget holds.
constexpr std::size_t fallback_chunk_bytes = 256 * 1024;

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
std::size_t next_chunk_size = 0; // in chunk_sizes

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

// A chunk of huge_chunk_bytes on a boundary of its size, which the kernel
// is asked to back with one huge page where it has them: one page to clear
// and map instead of 512, which is most of what reading a large file costs.
// Elsewhere it is an ordinary chunk, its pages mapped at once all the same
// (where the kernel cannot map them ahead, each page comes at its first use).
char* map_huge_chunk() {
    constexpr std::size_t size = huge_chunk_bytes;
    // Twice the size, so that an aligned chunk lies within; the rest is
    // given back.
    void* area =
        mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    char* const first = static_cast<char*>(area);
    char* const start = first + (size - reinterpret_cast<std::uintptr_t>(first) % size) % size;
    if (start > first) munmap(first, static_cast<std::size_t>(start - first));
    munmap(start + size, static_cast<std::size_t>(first + size - start));
    madvise(start, size, MADV_HUGEPAGE);
    madvise(start, size, MADV_POPULATE_WRITE);
    ASAN_POISON_MEMORY_REGION(start, size);
    return start;
}

// The next chunk, of its size in chunk_sizes or larger when bytes need
// more; size is set to the size it has. nullptr when none can be had.
char* map_next_chunk(std::size_t bytes, std::size_t& size) {
    size = std::max(bytes, chunk_sizes[next_chunk_size]);
    if (size == huge_chunk_bytes) {
        if (char* huge = map_huge_chunk()) return huge;
        size = std::max(bytes, fallback_chunk_bytes);
    }
    return map_chunk(size);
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
        std::size_t size;
        char* fresh = map_next_chunk(bytes, size);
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
    if (next_chunk_size < last_chunk_size) ++next_chunk_size;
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
    next_chunk_size = 0;
    for (void*& first : heap_state::given_back) first = nullptr;
    heap_state::chunk_next = nullptr;
    heap_state::chunk_left = 0;
}

} // namespace zeb
