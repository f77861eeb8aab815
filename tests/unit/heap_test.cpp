// The pool's blocks and its budget: every byte taken is counted, rounded up
// to 16, and blocks stay whole and apart across the chunks they come from.
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zeb {
namespace {

class heap_test : public ::testing::Test {
  protected:
    void TearDown() override { heap_set_budget(default_heap_budget); }
};

TEST_F(heap_test, the_budget_counts_each_block_rounded_up_to_16) {
    constexpr std::uint32_t refused = 0xFFFFFFFF; // nothing taken, nothing counted
    heap_set_budget(1000);
    struct row {
        std::size_t bytes;
        std::uint32_t free_after;
    } rows[] = {
        {1, 984}, {16, 968}, {17, 936}, {96, 840}, {833, refused}, {832, 8}, {1, refused},
    };
    std::uint32_t free = 1000;
    for (const row& r : rows) {
        void* block = heap_take(r.bytes);
        if (r.free_after == refused) {
            EXPECT_EQ(block, nullptr) << r.bytes;
            EXPECT_EQ(heap_free_bytes(), free) << r.bytes;
            continue;
        }
        ASSERT_NE(block, nullptr) << r.bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << r.bytes;
        EXPECT_EQ(heap_free_bytes(), r.free_after) << r.bytes;
        free = r.free_after;
    }
    heap_set_budget(std::size_t{5} << 30);
    EXPECT_EQ(heap_free_bytes(), 0xFFFFFFFFu) << "saturated to 32 bits";
}

TEST_F(heap_test, blocks_are_whole_and_apart_across_many_chunks) {
    // About 3 MiB of records, a few large blocks among them: more than
    // several chunks of every size hold.
    heap_set_budget(default_heap_budget);
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int i = 0; i < 32000; ++i) {
        const std::size_t bytes = i % 5000 == 4999 ? std::size_t{600} << 10 : 96;
        auto* block = static_cast<unsigned char*>(heap_take(bytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, i & 0xFF, bytes);
        blocks.push_back({block, bytes});
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, bytes] = blocks[i];
        ASSERT_TRUE(
            std::all_of(block, block + bytes, [&](unsigned char c) { return c == (i & 0xFF); }))
            << "block " << i << " was written over";
    }
    std::sort(blocks.begin(), blocks.end());
    for (std::size_t i = 1; i < blocks.size(); ++i)
        ASSERT_GE(blocks[i].first, blocks[i - 1].first + blocks[i - 1].second) << "blocks overlap";
}

} // namespace
} // namespace zeb
