// The pool's blocks and its budget: every byte taken is counted, rounded up
// to 16, and blocks stay whole and apart across the chunks they come from.
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// Whether the pool poisons what it does not hand out: under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define ZEB_HEAP_TEST_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEB_HEAP_TEST_POISON 1
#endif
#endif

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

// A fresh start in the same process (fuzzing) reuses the pool's memory: the
// blocks taken next come from the same chunks and read as zeros, as blocks
// of a new pool do, however much the run before wrote into them. Under
// AddressSanitizer a block given back stays poisoned until it is taken again.
TEST_F(heap_test, a_release_hands_out_the_same_memory_again_as_zeros) {
    heap_release_all();
    heap_set_budget(default_heap_budget);
    std::vector<unsigned char*> first;
    for (int i = 0; i < 5000; ++i) { // about 480 KiB: several chunks
        auto* block = static_cast<unsigned char*>(heap_take(96));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, 96);
        first.push_back(block);
    }
    heap_give_back(first[1], 96); // forgotten too, and zeroed with the rest
    heap_release_all();
#ifdef ZEB_HEAP_TEST_POISON
    EXPECT_TRUE(__asan_address_is_poisoned(first[0]));
    EXPECT_TRUE(__asan_address_is_poisoned(first.back() + 95));
#endif
    heap_set_budget(default_heap_budget);
    for (int i = 0; i < 5000; ++i) {
        auto* block = static_cast<unsigned char*>(heap_take(96));
        ASSERT_EQ(block, first[i]) << "block " << i << " is not the memory taken before";
        ASSERT_TRUE(std::all_of(block, block + 96, [](unsigned char c) { return c == 0; }))
            << "block " << i << " still holds the bytes of the run before";
    }
    // A block larger than the kept chunk gets a chunk of its own.
    heap_release_all();
    constexpr std::size_t large_bytes = std::size_t{300} << 10;
    auto* large = static_cast<unsigned char*>(heap_take(large_bytes));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(std::all_of(large, large + large_bytes, [](unsigned char c) { return c == 0; }));
    std::memset(large, 0x5A, large_bytes); // the whole block is memory of its own
}

// A block given back counts as free again and is the next block of its size,
// zeroed; blocks of other sizes do not take it. Under AddressSanitizer it is
// poisoned while it waits.
TEST_F(heap_test, a_block_given_back_is_reused_by_the_next_of_its_size) {
    heap_set_budget(1000);
    auto* first = static_cast<unsigned char*>(heap_take(96));
    auto* second = static_cast<unsigned char*>(heap_take(90)); // 96 once rounded
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 0xA5, 96);
    heap_give_back(first, 96);
    EXPECT_EQ(heap_free_bytes(), 1000u - 96);
#ifdef ZEB_HEAP_TEST_POISON
    EXPECT_TRUE(__asan_address_is_poisoned(first + 50));
#endif
    auto* other_size = static_cast<unsigned char*>(heap_take(160));
    EXPECT_NE(other_size, first);
    heap_give_back(second, 90);
    EXPECT_EQ(heap_take(96), second) << "the last given back comes first";
    auto* again = static_cast<unsigned char*>(heap_take(96));
    ASSERT_EQ(again, first);
    EXPECT_TRUE(std::all_of(again, again + 96, [](unsigned char c) { return c == 0; }));
    EXPECT_EQ(heap_free_bytes(), 1000u - 96 * 2 - 160);
    // What is in use binds, not what was ever taken.
    heap_set_budget(96);
    for (int i = 0; i < 1000; ++i) {
        void* block = heap_take(96);
        ASSERT_NE(block, nullptr) << "round " << i;
        heap_give_back(block, 96);
    }
    EXPECT_EQ(heap_free_bytes(), 96u);
}

} // namespace
} // namespace zeb
