// The line-record pool: blocks carved from large chunks, counted against a
// byte budget, never given back.
#include "platform/heap.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace zeb {

namespace {
std::size_t budget = default_heap_budget;
constexpr std::size_t chunk_bytes = 256 * 1024;
char* chunk = nullptr;
std::size_t chunk_left = 0;
std::vector<char*> chunks; // every chunk stays reachable until the end
} // namespace

void* heap_take(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t{15};
    if (bytes > budget) return nullptr;
    if (bytes > chunk_left) {
        std::size_t size = bytes > chunk_bytes ? bytes : chunk_bytes;
        char* fresh = static_cast<char*>(std::malloc(size));
        if (!fresh) return nullptr;
        chunks.push_back(fresh);
        chunk = fresh;
        chunk_left = size;
    }
    void* block = chunk;
    chunk += bytes;
    chunk_left -= bytes;
    budget -= bytes;
    return block;
}

std::uint32_t heap_free_bytes() {
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(budget < most ? budget : most);
}

void heap_set_budget(std::size_t bytes) {
    budget = bytes;
}

void heap_release_all() {
    for (char* block : chunks) std::free(block);
    chunks.clear();
    chunk = nullptr;
    chunk_left = 0;
}

} // namespace zeb
