// Faults that fuzzing found, each kept as the smallest case that shows it.
#include "buffer/editing.h"
#include "buffer/rings.h"
#include "buffer/yank.h"
#include "commands/commands.h"
#include "files/read_file.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <string>
#include <vector>

namespace zeb::test {

using fuzz_regression_test = test_editor;

// line_count is 16 bits: with the line limit at its top, a file of more
// lines than it can count used to wrap it negative, and the store then
// claimed fewer lines than it held.
TEST_F(fuzz_regression_test, reading_stops_at_the_lines_the_count_can_hold) {
    scratch_dir dir;
    make_file("MANY.TXT", std::string(33000, '\n'));
    settings.max_lines = 32767;
    edit.current_line = -1;
    edit.window_row = -1;
    read_file("MANY.TXT");
    EXPECT_EQ(store.line_count, max_store_lines);
    EXPECT_TRUE(store_is_consistent());
    read_file("MANY.TXT"); // a second read into the full store adds nothing
    EXPECT_EQ(store.line_count, max_store_lines);
    EXPECT_TRUE(store_is_consistent());
}

// Splitting and putting lines ignore the line limit, so they too could
// carry the count past what it holds; a full store now takes no more lines,
// as when memory runs out, and nothing else changes.
TEST_F(fuzz_regression_test, a_full_store_takes_no_more_lines) {
    load_lines(std::vector<std::string>(max_store_lines - 1, "ab"));
    ASSERT_EQ(yank_lines(3), 0);
    EXPECT_EQ(put_group(yank_ring, 0), store_full); // one of the three lines fits
    EXPECT_EQ(store.line_count, max_store_lines);
    EXPECT_TRUE(store_is_consistent());

    edit.cursor_col = 1;
    const std::int16_t line = edit.current_line;
    EXPECT_EQ(split_line(), store_full);
    EXPECT_EQ(store.line_count, max_store_lines);
    EXPECT_EQ(edit.current_line, line);
    EXPECT_STREQ(edit.current_node->text, "ab\n");
    EXPECT_TRUE(store_is_consistent());
}

// A command leaves the window row as it is for the next key's update, so
// after lines put back below the last row it can lie beyond the text area.
// A jump that kept it then put the window's top above line 0.
TEST_F(fuzz_regression_test, a_jump_keeps_the_window_on_the_file) {
    load_lines(std::vector<std::string>(10, "line"));
    go_to_line(5);
    edit.window_row = 5; // as a put below the last text row leaves it
    settings.text_rows = 3;
    EXPECT_EQ(run_command(std::string("J4").data()), 0);
    EXPECT_EQ(edit.current_line, 4);
    EXPECT_LE(edit.window_row, edit.current_line);
    EXPECT_EQ(edit.screen_row, edit.window_row + 1);
}

} // namespace zeb::test
