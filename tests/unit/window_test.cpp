/*
 * Checks what the painting code leaves on the test screen: its text, the cursor, colours, and
 * counts of rows inserted or deleted and of windows cleared. The tests share the editor's state
 * through edit, settings and screen; the file line at the top of the text area is
 * edit.current_line - edit.window_row. Most window tests load lines, choose a current line and its
 * window_row, repaint to get a known picture, then change the state and paint again. Screen rows
 * count from 1 and the status line is row 1, while window_row counts from 0, so window_row 0 is
 * screen row 2.
 */
#include "screen/window.h"

#include "buffer/editing.h"
#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "screen/store_messages.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <cstring>

namespace zeb::test {

class window_test : public test_editor {
  protected:
    // A file of n lines "L0", "L1", ... on a screen of 10 rows (8 text rows).
    void small_screen_file(int n) {
        // The height is held by both the screen and the settings, so they change together: 10 rows
        // less the status line and the last row leave 8 text rows.
        screen.resize(10, 80);
        settings.screen_height = 10;
        settings.text_rows = 8;
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) texts.push_back("L" + std::to_string(i));
        load_lines(texts);
    }
    // The text area rows 2..9 and the last row, trimmed.
    std::vector<std::string> rows() {
        std::vector<std::string> shown;
        for (int r = 2; r <= 10; ++r) shown.push_back(screen.row_trimmed(r));
        return shown;
    }
    // Move the current line by delta as the motions do (window_row follows).
    void move_lines(int delta) {
        // Nothing here stops at the ends of the file, so delta must stay inside it. window_row may
        // leave 0..7, and that is what asks update_window for a move: from row 7, a delta of 9
        // gives 16.
        for (; delta > 0; --delta) {
            edit.current_node = edit.current_node->down;
            ++edit.current_line;
            ++edit.window_row;
        }
        for (; delta < 0; ++delta) {
            edit.current_node = edit.current_node->up;
            --edit.current_line;
            --edit.window_row;
        }
    }
};

TEST_F(window_test, paint_line_erases_the_last_byte_and_leaves_the_cursor_on_it) {
    // The long row of x is there to be covered: the shorter text that follows must also blank what
    // remains to its right.
    paint_line(1, 0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    paint_line(1, 0, "read_file disk file name => ?");
    EXPECT_EQ(screen.row_trimmed(2), "read_file disk file name =>");
    // The text is 29 bytes long, so its final "?" stood in column 29; it is blank now, with the
    // cursor waiting there for an answer.
    EXPECT_EQ(screen.cursor_column(), 29);
    EXPECT_EQ(screen.cursor_row(), 2);
    // Here the last byte is the newline, so no letter is lost and the cursor stands just after
    // "abc".
    paint_line(1, 0, "abc\n");
    EXPECT_EQ(screen.row_trimmed(2), "abc");
    EXPECT_EQ(screen.cursor_column(), 4);
}

TEST_F(window_test, a_line_painted_on_the_bottom_text_row_never_scrolls) {
    small_screen_file(3);
    screen.move_to(1, 10);
    screen.write("keep");
    paint_line(9, 0, "bottom\n");
    EXPECT_EQ(screen.row_trimmed(10), "bottom");
    paint_line(8, 0, "text\n");
    EXPECT_EQ(screen.row_trimmed(9), "text");
    // A scroll would show up as a deleted row, even where the painted text looks right.
    EXPECT_EQ(screen.rows_deleted, 0);
}

TEST_F(window_test, repaint_fills_the_text_area_and_leaves_rows_below_the_file_blank) {
    small_screen_file(3);
    repaint_window();
    EXPECT_EQ(rows(), (std::vector<std::string>{"L0", "L1", "L2", "", "", "", "", "", ""}));
    small_screen_file(20);
    go_to_line(12);
    edit.window_row = 3;
    repaint_window();
    EXPECT_EQ(rows(), (std::vector<std::string>{"L9", "L10", "L11", "L12", "L13", "L14", "L15",
                                                "L16", ""}));
}

TEST_F(window_test, update_window_takes_the_move_that_the_window_row_asks_for) {
    struct row {
        const char* name;
        int start_line, start_row, delta;
        int inserted, deleted;
        std::vector<std::string> shown;
    } cases[] = {
        {"inside", 3, 3, 1, 0, 0, {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", ""}},
        {"one below", 7, 7, 1, 0, 1, {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", ""}},
        {"far below", 7, 7, 9, 0, 0, {"L9", "L10", "L11", "L12", "L13", "L14", "L15", "L16", ""}},
        {"one above", 10, 0, -1, 1, 0, {"L9", "L10", "L11", "L12", "L13", "L14", "L15", "L16", ""}},
        {"far above", 10, 0, -9, 0, 0, {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", ""}},
    };
    for (const row& c : cases) {
        small_screen_file(20);
        go_to_line(c.start_line);
        edit.window_row = static_cast<std::int16_t>(c.start_row);
        edit.screen_row = static_cast<std::int16_t>(c.start_row + 1);
        repaint_window();
        // Zeroed after the first repaint, so that only the rows update_window moves are counted.
        screen.rows_inserted = screen.rows_deleted = 0;
        move_lines(c.delta);
        update_window();
        EXPECT_EQ(rows(), c.shown) << c.name;
        EXPECT_EQ(screen.rows_inserted, c.inserted) << c.name;
        EXPECT_EQ(screen.rows_deleted, c.deleted) << c.name;
        EXPECT_GE(edit.window_row, 0) << c.name;
        EXPECT_LT(edit.window_row, settings.text_rows) << c.name;
        EXPECT_EQ(edit.screen_row, edit.window_row + 1) << c.name;
        EXPECT_EQ(screen.windows_cleared, 1) << c.name << ": only repaint_window clears";
        // The counter lives on between cases; each must start from 0 for its one repaint to give
        // 1.
        screen.windows_cleared = 0;
    }
}

// A repaint after lines came or went (or the text area moved by a few lines)
// moves the rows that still show their lines with insert and delete row, so
// that only the rows new to the text area are painted; whatever else was
// drawn over the text area is painted over all the same.
TEST_F(window_test, a_repaint_moves_the_rows_whose_lines_moved) {
    struct row {
        const char* name;
        void (*change)();
        int inserted, deleted;
    } cases[] = {
        {"a line split", [] { split_line(); }, 1, 0},
        {"a line deleted", [] { delete_lines(1); }, 0, 1},
        {"three lines deleted", [] { delete_lines(3); }, 0, 3},
        {"the text area five lines on",
         [] {
             // window_row stays 3 while the current line goes from 3 to 8, so the top line goes
             // from 0 to 5 and five rows have to go.
             edit.current_node = find_line(8);
             edit.current_line = 8;
         },
         0, 5},
        {"nothing changed", [] {}, 0, 0},
    };
    for (const row& c : cases) {
        small_screen_file(20);
        go_to_line(3, 1);
        edit.window_row = 3;
        edit.screen_row = 4;
        repaint_window();
        // Screen row 6 shows L4 at this point. Even when nothing changed, the repaint may not
        // trust that the row still holds its line.
        screen.move_to(1, 6);
        screen.write("a prompt over the text");
        screen.rows_inserted = screen.rows_deleted = 0;
        c.change();
        repaint_window();
        std::vector<std::string> expected;
        const std::vector<std::string> text = lines();
        // Worked out after the change, since an edit may move the current line or its window row.
        const int top = edit.current_line - edit.window_row;
        for (int r = 0; r < 8; ++r)
            expected.push_back(top + r < static_cast<int>(text.size())
                                   ? text[static_cast<std::size_t>(top + r)]
                                   : "");
        expected.push_back("");
        EXPECT_EQ(rows(), expected) << c.name;
        EXPECT_EQ(screen.rows_inserted, c.inserted) << c.name;
        EXPECT_EQ(screen.rows_deleted, c.deleted) << c.name;
    }
}

TEST_F(window_test, the_status_line_is_written_again_over_what_covers_it) {
    load_lines({"abc"});
    show_status();
    paint_line(0, 0, "JUMP No => ? ");
    show_status();
    // The number after the mode word is the length of the current line plus one: 4 for "abc", 1
    // for an empty line.
    EXPECT_EQ(screen.row_trimmed(1), "  *** zeb Vr" ZEB_VERSION " FILE= X0 Y0 NOVI 4 TYPE=F1 ***");
    std::strcpy(settings.file_name, "B.TXT");
    show_status();
    EXPECT_EQ(screen.row_trimmed(1),
              "  *** zeb Vr" ZEB_VERSION " FILE=B.TXT X0 Y0 NOVI 4 TYPE=F1 ***");
}

TEST_F(window_test, far_moves_stop_at_the_ends_of_the_file_and_keep_other_rows) {
    small_screen_file(20);
    go_to_line(5);
    edit.window_row = 0;
    repaint_window();
    // window_row goes from 0 to -5, more than one row above the area, so this is a far move and
    // not a single inserted row.
    move_lines(-5); // to line 0: far above; lines 0..7 fill the area
    update_window();
    EXPECT_EQ(rows()[0], "L0");
    small_screen_file(4);
    go_to_line(0);
    repaint_window();
    // Screen row 9 is the last text row, well past the end of a file of four lines.
    screen.move_to(1, 9);
    screen.write("old");
    edit.window_row = -3; // far above on a short file: rows past the end keep their text
    update_window();
    EXPECT_EQ(rows(), (std::vector<std::string>{"L0", "L1", "L2", "L3", "", "", "", "old", ""}));
}

TEST_F(window_test, status_line_in_both_modes) {
    load_lines({""});
    std::strcpy(settings.file_name, "A.TXT");
    std::strcpy(settings.mode_word, "VI");
    show_status();
    // VI is padded to the width of NOVI, so both modes give a line of equal length and the second
    // covers the first completely.
    EXPECT_EQ(screen.row_trimmed(1),
              "  ### zeb Vr" ZEB_VERSION " FILE=A.TXT X0 Y0 VI   1 TYPE=F1 ###");
    std::strcpy(settings.mode_word, "NOVI");
    show_status();
    EXPECT_EQ(screen.row_trimmed(1),
              "  *** zeb Vr" ZEB_VERSION " FILE=A.TXT X0 Y0 NOVI 1 TYPE=F1 ***");
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 2);
}

TEST_F(window_test, a_shorter_status_line_leaves_the_old_end_behind) {
    load_lines({"0123456789ab"});
    // X10 makes the line one byte longer than X9. The second status line does not clear the rest
    // of its row, so the last star of the first remains and four are seen instead of three.
    edit.cursor_col = 10;
    show_status();
    edit.cursor_col = 9;
    show_status();
    EXPECT_EQ(screen.row_trimmed(1),
              "  *** zeb Vr" ZEB_VERSION " FILE= X9 Y0 NOVI 13 TYPE=F1 ****");
    EXPECT_EQ(screen.cursor_column(), 10);
}

TEST_F(window_test, memory_message_is_44_bytes_in_its_colour_at_column_3_of_row_2) {
    // The argument picks the colour, 0 yellow and 1 red. The 35 visible characters fill columns 3
    // to 37, the uncoloured space is column 38, and the cursor ends on 39.
    report_no_memory(0);
    EXPECT_EQ(screen.row_trimmed(2), "  No more memory / malloc failed. ok?");
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::yellow);
    EXPECT_EQ(screen.colour_at(37, 2), text_colour::yellow);
    EXPECT_EQ(screen.colour_at(38, 2), text_colour::normal) << "the final space is uncoloured";
    EXPECT_EQ(screen.cursor_column(), 39);
    report_no_memory(1);
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::red);
    // The sum is 5 bytes to set the colour, 35 of text, 3 to reset it and 1 for the space.
    EXPECT_EQ(std::strlen("\x1b[31mNo more memory / malloc failed. ok?\x1b[m "), 44u);
}

} // namespace zeb::test
