#include "screen/ring_list.h"

#include "buffer/yank.h"
#include "test_editor.h"

namespace zeb::test {

class ring_list_test : public test_editor {
  protected:
    // The 41 columns of the ring list on a screen row.
    std::string list_row(int screen_row) const {
        return screen.row_bytes(screen_row).substr(34, 41);
    }
};

TEST_F(ring_list_test, the_ring_list_shows_30_bytes_of_each_first_line) {
    init_line_store();
    load_lines({"0123456789abcdefghijABCDEFGHIJ-cut-here", "ab"});
    ASSERT_EQ(yank_lines(0), 0);
    go_to_line(1);
    ASSERT_EQ(yank_lines(1), 0);
    go_to_line(0);
    ASSERT_EQ(yank_lines(1), 0);
    screen.clear_window();
    EXPECT_EQ(show_ring(yank_ring), 0);
    // paint_line clears from the text's last byte on, so the 30th byte of a
    // long line is not shown, nor the spaces after the number of an empty
    // slot.
    const std::string pad(41, ' ');
    auto padded = [&](const std::string& text) { return (text + pad).substr(0, 41); };
    EXPECT_EQ(list_row(3), padded(" 0 : 0123456789abcdefghijABCDEFGHI"));
    EXPECT_EQ(list_row(4), padded(" 1 : ab"));
    EXPECT_EQ(list_row(5), padded(" 2 : (no line)"));
    EXPECT_EQ(list_row(6), padded(" 3 :"));
    EXPECT_EQ(list_row(22), padded(" 19 :"));
    EXPECT_EQ(screen.row_trimmed(23), "") << "slot 20 is not listed";
    EXPECT_EQ(screen.row_trimmed(2), "") << "the first row is the caller's prompt";
    screen.move_to(1, 1);
    screen.write("X");
    EXPECT_EQ(screen.row_bytes(2)[34], 'X') << "the side window stays set";
}

TEST_F(ring_list_test, a_short_screen_lists_the_slots_that_fit_above_its_last_row) {
    init_line_store();
    load_lines({"kept"});
    ASSERT_EQ(yank_lines(1), 0);
    screen.resize(12, 80);
    EXPECT_EQ(show_ring(yank_ring), 0);
    EXPECT_EQ(screen.row_trimmed(3).substr(34), " 0 : kept");
    EXPECT_EQ(screen.row_trimmed(11).substr(34), " 8 :");
    EXPECT_EQ(screen.row_trimmed(12), "") << "no slot is piled up on the last row";
}

} // namespace zeb::test
