/*
 * Moves the cursor through small loaded texts and checks line, byte column and window row after
 * each motion. Columns count bytes, so a two-byte character takes two columns but a single step,
 * and the line end is a stop of its own before the wrap. Several tests also check that the line
 * store is still consistent.
 */
#include "buffer/motion.h"

#include "test_editor.h"

namespace zeb::test {

class motion_test : public test_editor {
  protected:
    // Where the cursor is: line and byte column.
    std::pair<int, int> at() const { return {edit.current_line, edit.cursor_col}; }
};

TEST_F(motion_test, right_passes_a_pair_in_one_step_and_wraps_after_the_line_end) {
    // The literal is split because a hex escape takes in all hex digits that follow, and 'a' would
    // become part of \xA0.
    load_lines({"\x82\xA0"
                "a",
                "next"});
    std::pair<int, int> stops[] = {{0, 2}, {0, 3}, {1, 0}, {1, 1}};
    for (auto stop : stops) {
        cursor_right(1);
        EXPECT_EQ(at(), stop);
    }
    EXPECT_EQ(edit.window_row, 1);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(motion_test, left_lands_on_first_bytes_and_wraps_to_the_line_end_above) {
    load_lines({"prev", "a\x82\xA0"});
    go_to_line(1, 3);
    std::pair<int, int> stops[] = {{1, 1}, {1, 0}, {0, 4}, {0, 3}};
    for (auto stop : stops) {
        cursor_left(1);
        EXPECT_EQ(at(), stop);
    }
    EXPECT_EQ(edit.window_row, 0);
}

TEST_F(motion_test, vertical_steps_keep_the_column_but_not_on_a_second_byte) {
    load_lines({"0123456789", "abcd\x82\xA0xyz", "0123456789", "a"});
    go_to_line(0, 5);
    cursor_down(1);
    EXPECT_EQ(at(), std::make_pair(1, 4));
    go_to_line(2, 5);
    cursor_up(1);
    EXPECT_EQ(at(), std::make_pair(1, 4));
    go_to_line(2, 5);
    cursor_down(1);
    EXPECT_EQ(at(), std::make_pair(3, 5)) << "past the end of the short line";
    cursor_left(1);
    EXPECT_EQ(at(), std::make_pair(3, 1)) << "one step back onto the line end";
}

TEST_F(motion_test, steps_at_the_file_edges_do_nothing) {
    load_lines({"ab", "cd"});
    struct row {
        const char* what;
        int line, col;
        void (*motion)(std::int16_t);
        std::int16_t count;
    } rows[] = {
        {"right at the end of the last line", 1, 2, cursor_right, 3},
        {"left at column 0 of line 0", 0, 0, cursor_left, 3},
        {"up on line 0", 0, 1, cursor_up, 1},
        {"down on the last line", 1, 1, cursor_down, 1},
        {"a count of 0", 0, 1, cursor_right, 0},
        {"a negative count", 1, 1, cursor_left, -4},
    };
    for (const row& r : rows) {
        go_to_line(r.line, r.col);
        // Kept for comparison, since a blocked motion must not shift the window row either.
        const std::int16_t window_row = edit.window_row;
        r.motion(r.count);
        EXPECT_EQ(at(), std::make_pair(r.line, r.col)) << r.what;
        EXPECT_EQ(edit.window_row, window_row) << r.what;
    }
}

TEST_F(motion_test, a_long_motion_measures_each_line_it_reaches) {
    load_lines({"ab", "0123456789", "x"});
    go_to_line(0, 1);
    cursor_right(10); // 1 step to the line end, 1 to wrap, 8 on the new line
    EXPECT_EQ(at(), std::make_pair(1, 8));
    cursor_right(10); // 2 to the line end, 1 to wrap, 1 to 'x''s line end, stop
    EXPECT_EQ(at(), std::make_pair(2, 1));
    cursor_left(6); // 1 to column 0, 1 wrap to the '\n' (10), 4 more
    EXPECT_EQ(at(), std::make_pair(1, 6));
}

TEST_F(motion_test, line_steps_carry_window_row_out_of_the_window_and_leave_screen_row) {
    std::vector<std::string> texts(40, "line");
    load_lines(texts);
    go_to_line(2);
    // Sets a known start: 2 + 16 + 16 = 34 after the steps down, and 34 - 30 = 4 after the steps
    // up. No limit of the window height is applied on the way.
    edit.window_row = 2;
    cursor_down(16);
    cursor_down(16);
    EXPECT_EQ(edit.current_line, 34);
    EXPECT_EQ(edit.window_row, 34);
    EXPECT_EQ(edit.screen_row, 3);
    cursor_up(30);
    EXPECT_EQ(edit.window_row, 4);
    // The node pointer must move along with the line number, or later edits would reach the wrong
    // line.
    EXPECT_EQ(edit.current_node, find_line(4));
    EXPECT_TRUE(store_is_consistent());
}

} // namespace zeb::test
