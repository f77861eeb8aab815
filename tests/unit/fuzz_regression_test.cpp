// Faults that fuzzing found, each kept as the smallest case that shows it.
#include "buffer/editing.h"
#include "buffer/rings.h"
#include "buffer/yank.h"
#include "editor_settings.h"
#include "files/read_file.h"
#include "scratch_dir.h"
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
    EXPECT_EQ(put_group(yank_ring, 0), 0); // one of the three lines fits
    EXPECT_EQ(store.line_count, max_store_lines);
    EXPECT_TRUE(store_is_consistent());

    edit.cursor_col = 1;
    const std::int16_t line = edit.current_line;
    EXPECT_EQ(split_line(), -1);
    EXPECT_EQ(store.line_count, max_store_lines);
    EXPECT_EQ(edit.current_line, line);
    EXPECT_STREQ(edit.current_node->text, "ab\n");
    EXPECT_TRUE(store_is_consistent());
}

} // namespace zeb::test
