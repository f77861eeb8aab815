#include "buffer/rings.h"

#include "buffer/yank.h"
#include "platform/heap.h"
#include "test_editor.h"

namespace zeb::test {

class rings_test : public test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        std::vector<std::string> texts;
        for (int i = 0; i < 10; ++i) texts.push_back("line " + std::to_string(i));
        load_lines(texts);
    }
    // The nodes of the group whose top sentinel is top.
    static std::vector<line_node*> group_nodes(line_node* top) {
        std::vector<line_node*> nodes;
        for (line_node* n = top->down; n->down; n = n->down) nodes.push_back(n);
        return nodes;
    }
    static std::vector<std::string> group_texts(line_node* top) {
        std::vector<std::string> texts;
        for (line_node* n : group_nodes(top)) texts.push_back(std::string(n->text));
        return texts;
    }
};

TEST_F(rings_test, deleting_from_the_middle_moves_the_very_nodes_into_slot_0) {
    ASSERT_EQ(delete_lines(0), 0);
    line_node* earlier = delete_ring.slots[0];
    go_to_line(4);
    std::vector<line_node*> gone = {find_line(4), find_line(5), find_line(6)};
    EXPECT_EQ(delete_lines(3), 0);
    EXPECT_EQ(group_nodes(delete_ring.slots[0]), gone);
    EXPECT_EQ(delete_ring.slots[1], earlier);
    EXPECT_EQ(store.line_count, 7);
    EXPECT_EQ(edit.current_line, 4);
    EXPECT_STREQ(edit.current_node->text, "line 7\n");
    EXPECT_EQ(edit.window_row, 4);
    EXPECT_EQ(edit.screen_row, 5);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(rings_test, deleting_past_the_end_moves_up_onto_the_new_last_line) {
    go_to_line(8);
    EXPECT_EQ(delete_lines(5), 1);
    EXPECT_EQ(store.line_count, 8);
    EXPECT_EQ(edit.current_line, 7);
    EXPECT_EQ(edit.window_row, 7);
    EXPECT_EQ(edit.screen_row, 8);
    EXPECT_EQ(group_texts(delete_ring.slots[0]),
              (std::vector<std::string>{"line 8\n", "line 9\n"}));
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(rings_test, deleting_every_line_leaves_one_empty_line) {
    // The second row: the heap holds just the group's sentinels and the
    // edit reserve, so the empty line cannot come through new_line_node.
    for (bool tight_heap : {false, true}) {
        init_line_store();
        load_lines({"only"});
        if (tight_heap) heap_set_budget(2 * sizeof(line_node) + edit_reserve);
        EXPECT_EQ(delete_lines(1), 0);
        EXPECT_EQ(lines(), (std::vector<std::string>{""}));
        EXPECT_EQ(store.line_count, 1);
        EXPECT_EQ(edit.current_line, 0);
        EXPECT_EQ(edit.window_row, 0);
        EXPECT_EQ(edit.screen_row, 1);
        EXPECT_EQ(edit.current_node->text[line_text_size - 1], '\0');
        EXPECT_EQ(group_texts(delete_ring.slots[0]), (std::vector<std::string>{"only\n"}));
        EXPECT_TRUE(store_is_consistent());
    }
}

TEST_F(rings_test, a_count_of_0_or_less_pushes_an_empty_group) {
    ASSERT_EQ(delete_lines(2), 0);
    line_node* two_lines = delete_ring.slots[0];
    EXPECT_EQ(delete_lines(0), 0);
    EXPECT_EQ(delete_lines(-3), 0);
    EXPECT_TRUE(group_nodes(delete_ring.slots[0]).empty());
    EXPECT_TRUE(group_nodes(delete_ring.slots[1]).empty());
    EXPECT_EQ(delete_ring.slots[2], two_lines);
    EXPECT_EQ(store.line_count, 8);
}

TEST_F(rings_test, the_33rd_push_drops_the_first_group) {
    line_group groups[ring_slots + 1];
    for (line_group& group : groups) {
        ASSERT_TRUE(open_group(group));
        push_group(yank_ring, group);
    }
    EXPECT_EQ(yank_ring.slots[0], groups[ring_slots].top);
    EXPECT_EQ(yank_ring.slots[ring_slots - 1], groups[1].top);
    for (line_node* slot : yank_ring.slots) EXPECT_NE(slot, groups[0].top);
    for (line_node* slot : delete_ring.slots) EXPECT_EQ(slot, nullptr) << "the other ring";
}

TEST_F(rings_test, without_memory_for_the_sentinels_nothing_is_deleted_or_pushed) {
    go_to_line(3);
    heap_set_budget(sizeof(line_node) + edit_reserve); // one sentinel, not two
    reply("");
    EXPECT_EQ(delete_lines(2), no_memory);
    EXPECT_EQ(store.line_count, 10);
    EXPECT_EQ(delete_ring.slots[0], nullptr);
    EXPECT_EQ(heap_free_bytes(), sizeof(line_node) + edit_reserve) << "the one sentinel came back";
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::normal) << "nothing painted";
    EXPECT_EQ(replies.size(), 1u) << "nothing waited for a reply";
    EXPECT_TRUE(store_is_consistent());
}

// The records of a group that drops off a ring go back to the heap: once
// the ring is full, a push costs nothing in the end.
TEST_F(rings_test, a_group_that_drops_off_the_ring_gives_its_records_back) {
    for (int i = 0; i < ring_slots; ++i) ASSERT_EQ(yank_lines(3), 0);
    const std::uint32_t free_when_full = heap_free_bytes();
    ASSERT_EQ(yank_lines(3), 0);
    EXPECT_EQ(heap_free_bytes(), free_when_full);
    ASSERT_EQ(delete_lines(2), 0); // a new group on the other ring costs its own
    EXPECT_EQ(heap_free_bytes(), free_when_full - 2 * sizeof(line_node));
}

// Long editing under the default budget: yanking, putting back and deleting
// a whole 10,000-line text again and again never runs out of memory, since
// the groups that drop off the rings give their records back.
TEST_F(rings_test, whole_texts_yanked_put_and_deleted_again_and_again_fit_the_budget) {
    load_lines(std::vector<std::string>(10000, "a line of the text"));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        go_to_line(0);
        ASSERT_EQ(yank_lines(10000), 0);
        ASSERT_EQ(put_group(yank_ring, 0), 0);
        go_to_line(0);
        ASSERT_EQ(delete_lines(10000), 0);
        ASSERT_EQ(store.line_count, 10000);
    }
    EXPECT_TRUE(store_is_consistent());
}

} // namespace zeb::test
