/*
 * Checks copying lines into a ring of groups and putting them back below the current line. A yank
 * or a delete pushes its group into slot 0, and put_group inserts copies of a slot's lines, then
 * moves the position to the last line put. The tests watch the ring, the store and the cursor
 * together, also when the heap budget runs out midway.
 */
#include "buffer/yank.h"

#include "platform/heap.h"
#include "test_editor.h"

namespace zeb::test {

class yank_test : public test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        std::vector<std::string> texts;
        for (int i = 0; i < 10; ++i) texts.push_back("line " + std::to_string(i));
        load_lines(texts);
    }
    // A group is a chain between two sentinels: the walk starts below the top one and stops at the
    // node with no down link, so an empty group gives no texts. top must not be null.
    static std::vector<std::string> group_texts(line_node* top) {
        std::vector<std::string> texts;
        for (line_node* n = top->down; n->down; n = n->down) texts.push_back(n->text);
        return texts;
    }
};

TEST_F(yank_test, yanking_copies_lines_and_leaves_text_and_position) {
    go_to_line(8, 3);
    line_node* line8 = edit.current_node;
    EXPECT_EQ(yank_lines(10), 0);
    ASSERT_NE(yank_ring.slots[0], nullptr);
    EXPECT_EQ(group_texts(yank_ring.slots[0]), (std::vector<std::string>{"line 8\n", "line 9\n"}));
    EXPECT_NE(yank_ring.slots[0]->down, line8) << "a copy, not the line itself";
    EXPECT_EQ(yank_ring.slots[0]->down->text[line_text_size - 1], '\0');
    EXPECT_EQ(store.line_count, 10);
    EXPECT_EQ(edit.current_node, line8);
    EXPECT_EQ(edit.cursor_col, 3);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(yank_test, yanking_0_lines_pushes_an_empty_group) {
    ASSERT_EQ(yank_lines(1), 0);
    line_node* one_line = yank_ring.slots[0];
    EXPECT_EQ(yank_lines(0), 0);
    EXPECT_TRUE(group_texts(yank_ring.slots[0]).empty());
    // Even an empty group takes slot 0 and shifts the earlier one to slot 1.
    EXPECT_EQ(yank_ring.slots[1], one_line);
}

TEST_F(yank_test, yanking_without_memory_pushes_nothing) {
    // The sentinels fit, the second copy does not.
    heap_set_budget(3 * sizeof(line_node) + edit_reserve);
    reply("");
    EXPECT_EQ(yank_lines(5), no_memory);
    EXPECT_EQ(yank_ring.slots[0], nullptr);
    EXPECT_EQ(heap_free_bytes(), 3 * sizeof(line_node) + edit_reserve)
        << "the records of the group begun came back";
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::normal) << "nothing painted";
    EXPECT_EQ(replies.size(), 1u) << "nothing waited for a reply";
}

TEST_F(yank_test, a_group_put_below_line_7_becomes_lines_8_to_10) {
    go_to_line(0);
    ASSERT_EQ(yank_lines(3), 0);
    go_to_line(7, 2);
    // The rows are kept from before the put, because the checks below expect them to move down by
    // the three lines inserted.
    const std::int16_t window_row = edit.window_row, screen_row = edit.screen_row;
    EXPECT_EQ(put_group(yank_ring, 0), 0);
    std::vector<std::string> expected = {"line 0", "line 1", "line 2", "line 3", "line 4",
                                         "line 5", "line 6", "line 7", "line 0", "line 1",
                                         "line 2", "line 8", "line 9"};
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(edit.current_line, 10);
    EXPECT_EQ(edit.cursor_col, 0);
    EXPECT_EQ(edit.window_row, window_row + 3);
    EXPECT_EQ(edit.screen_row, screen_row + 3);
    EXPECT_EQ(store.line_count, 13);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(yank_test, a_deleted_group_can_be_put_twice) {
    go_to_line(2);
    ASSERT_EQ(delete_lines(2), 0); // lines 2 and 3 go
    go_to_line(0);
    put_group(delete_ring, 0);
    put_group(delete_ring, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"line 0", "line 2", "line 3", "line 2", "line 3",
                                                 "line 1", "line 4", "line 5", "line 6", "line 7",
                                                 "line 8", "line 9"}));
    EXPECT_EQ(group_texts(delete_ring.slots[0]),
              (std::vector<std::string>{"line 2\n", "line 3\n"}));
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(yank_test, slots_outside_the_ring_or_empty_put_nothing) {
    ASSERT_EQ(yank_lines(1), 0);
    go_to_line(4, 3);
    // 32 and -1 lie outside the ring; 1 and 31 are valid but empty after a single yank. All return
    // 0, and column 3 shows that the cursor was not reset as after a real put.
    for (std::int16_t slot : {32, -1, 1, 31}) {
        EXPECT_EQ(put_group(yank_ring, slot), 0);
        EXPECT_EQ(store.line_count, 10) << slot;
        EXPECT_EQ(edit.current_line, 4) << slot;
        EXPECT_EQ(edit.cursor_col, 3) << slot;
    }
}

TEST_F(yank_test, a_put_without_memory_keeps_the_lines_already_put) {
    // The yank comes before the budget is cut, as it needs memory for its own copies.
    ASSERT_EQ(yank_lines(3), 0);
    go_to_line(9);
    heap_set_budget(sizeof(line_node) + edit_reserve); // room for one line
    EXPECT_EQ(put_group(yank_ring, 0), no_memory);
    EXPECT_EQ(store.line_count, 11);
    EXPECT_EQ(lines().back(), "line 0");
    EXPECT_EQ(edit.current_line, 10);
    EXPECT_EQ(edit.cursor_col, 0);
    EXPECT_TRUE(store_is_consistent());
}

} // namespace zeb::test
