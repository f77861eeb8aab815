#include "files/file_messages.h"

#include "platform/console.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <string>

namespace zeb::test {

class file_messages_test : public test_editor {
  protected:
    // A screen of the given width, on which the messages are written.
    void use_width(int columns) {
        narrow = std::make_unique<virtual_console>(25, columns);
        install_console(narrow.get());
        narrow->set_window(1, 1, columns, 25);
        settings.screen_width = static_cast<std::int16_t>(columns);
    }
    std::string row(int n) const {
        std::string text = narrow->row_bytes(n);
        return text.erase(text.find_last_not_of(' ') + 1);
    }
    std::unique_ptr<virtual_console> narrow;
};

TEST_F(file_messages_test, a_long_name_keeps_its_start_and_end_and_every_kanji_whole) {
    use_width(40);
    const std::string kanji = "\x93\xfa\x96\x7b"; // two characters whose second bytes are ASCII
    const struct {
        std::string name;
        int other_columns;
        std::string shown;
    } cases[] = {
        {"short.txt", 20, "short.txt"},
        {std::string(19, 'a'), 20, std::string(19, 'a')}, // 19 + 20 = the 39 columns
        {std::string(20, 'a') + "z", 20, "aaaaaaaa...aaaaaaaz"},
        {"abcdefghijklmnopqrstuvwxyz", 30, "abcde...wxyz"}, // never below 12 columns
        // A cut inside a kanji gives up the kanji, at the front and at the back.
        {"abcd\x93\xfammmmmmmmmm\x96\x7bxyz", 30, "abcd...xyz"},
        {"x" + kanji + kanji + kanji + kanji + kanji + "y", 29, "x\x93\xfa\x96\x7b...\x96\x7by"},
    };
    for (const auto& c : cases) {
        const std::string shown = name_that_fits(c.name.c_str(), c.other_columns);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_LE(static_cast<int>(shown.size()), std::max(39 - c.other_columns, 12)) << c.name;
    }
}

TEST_F(file_messages_test, a_message_goes_where_all_of_it_shows_with_the_cursor_after_it) {
    use_width(40);
    narrow->move_to(1, 1);
    show_message(" Zeb File notes.txt Reading ...");
    // Fits after it: the same row.
    show_message("ok? ");
    EXPECT_EQ(row(1), " Zeb File notes.txt Reading ...ok?");
    // Does not fit after it: the next row.
    show_message("buf limit over !! ok? ");
    EXPECT_EQ(row(2), "buf limit over !! ok?");
    EXPECT_EQ(narrow->cursor_row(), 2);
    EXPECT_EQ(narrow->cursor_column(), 23);
    // Longer than a row: broken at its spaces.
    begin_row();
    show_message("this text looks like UTF-8, but zeb edits Shift-JIS !! ok? ");
    EXPECT_EQ(row(3), "this text looks like UTF-8, but zeb");
    EXPECT_EQ(row(4), "edits Shift-JIS !! ok?");
    EXPECT_EQ(narrow->cursor_row(), 4);
    EXPECT_EQ(narrow->cursor_column(), 24);
    // A message that fills the row but its last column: the cursor stays in view.
    begin_row();
    show_message(std::string(39, 'x'));
    EXPECT_EQ(narrow->cursor_row(), 5);
    EXPECT_EQ(narrow->cursor_column(), 40);
    show_message("y");
    EXPECT_EQ(row(6), "y");
}

} // namespace zeb::test
