// The editor as a user meets it: keys typed in a real terminal emulator, the
// screen read back.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::test {

// Screen rows and columns count from 1 and X and Y from 0. Row 1 is the status line and row 2 the
// first line of text, so X0 Y0 puts the cursor at row 2, column 1. The number after the mode is
// one more than the bytes in the current line: "abc" shows 4. F2 changes both the mode word and
// the frame, from *** to ###.
TEST(editing_e2e, status_line_in_both_modes) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.session.wait_for_row(1, "  *** zeb Vr" ZEB_VERSION
                                          " FILE=notes.txt X0 Y0 NOVI 4 TYPE=F1 ***"))
        << e.session.screen_text();
    e.session.press("F2");
    EXPECT_TRUE(e.session.wait_for_row(1, "  ### zeb Vr" ZEB_VERSION
                                          " FILE=notes.txt X0 Y0 VI   4 TYPE=F1 ###"))
        << e.session.screen_text();
    EXPECT_EQ(e.session.row(2), "abc");
    EXPECT_EQ(e.session.cursor().row, 2);
    EXPECT_EQ(e.session.cursor().column, 1);
}

TEST(editing_e2e, typed_ascii_and_kanji_go_into_the_line_as_shift_jis) {
    editing_session e("end\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.type("a日本b");
    // a and b take one byte each and 日 and 本 two, so X goes from 0 to 6. With the three bytes of
    // "end" the line holds 9 bytes and the status line shows 10.
    ASSERT_TRUE(e.status("X6 Y0 NOVI 10")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(2), "a日本bend");
    EXPECT_EQ(e.session.cursor().column, 7);
}

// A jump and a line deletion keep the column; one that falls on the second
// byte of a kanji moves back onto its first byte, so that what is typed next
// goes before the kanji, never into it.
TEST(editing_e2e, a_column_kept_across_lines_never_stands_inside_a_kanji) {
    struct way {
        const char* name;
        void (*go)(editing_session&);
    };
    const way ways[] = {
        {"Home", [](editing_session& e) { e.session.press("Home"); }},
        {"J 0", [](editing_session& e) { e.command("J 0"); }},
        {"Shift+Del", [](editing_session& e) { e.session.press("Shift+Del"); }},
    };
    for (const way& w : ways) {
        const bool deletes = std::string(w.name) == "Shift+Del";
        // Each case has to end on the kanji line at Y0. The jumps start on "abcdef" below it and
        // go up; the deletion starts on "abcdef" above it, and removing that line moves the kanji
        // up under the cursor.
        editing_session e(deletes ? "abcdef\r\n日本語\r\n" : "日本語\r\nabcdef\r\n");
        ASSERT_TRUE(e.status("X0 Y0")) << w.name;
        // Column 3 is reached on the ASCII line, where each Right moves one byte. On the kanji
        // line Right steps over two bytes and could not stop at 3.
        if (!deletes) e.session.press("Down");
        for (int i = 0; i < 3; ++i) e.session.press("Right");
        ASSERT_TRUE(e.status(deletes ? "X3 Y0" : "X3 Y1")) << w.name << e.session.screen_text();
        w.go(e);
        // 日 fills bytes 0 and 1, 本 bytes 2 and 3. The kept column 3 is the second byte of 本, so it
        // drops to 2, which is screen column 3. The x typed there lands between the two kanji and
        // moves the cursor to X3.
        ASSERT_TRUE(e.status("X2 Y0")) << w.name << e.session.screen_text();
        EXPECT_EQ(e.session.cursor().column, 3) << w.name;
        e.session.type("x");
        ASSERT_TRUE(e.status("X3 Y0")) << w.name << e.session.screen_text();
        EXPECT_EQ(e.session.row(2), "日x本語") << w.name;
    }
}

TEST(editing_e2e, narrow_drawn_characters_keep_every_byte_column) {
    editing_session e("※→±αЖ─①x\r\n");
    // The reading message names notes.txt, so wait for the x on the text row.
    ASSERT_TRUE(e.session.wait_until([&] {
        return e.session.row(2).find('x') != std::string::npos;
    })) << e.session.screen_text();
    // Seven double-byte characters: the x is in byte column 14, screen column 15.
    for (int i = 0; i < 7; ++i) e.session.press("Right");
    ASSERT_TRUE(e.status("X14 Y0")) << e.session.screen_text();
    EXPECT_EQ(e.session.cursor().column, 15);
    e.session.type("y");
    ASSERT_TRUE(e.status("X15 Y0"));
    EXPECT_EQ(e.session.cursor().column, 16);
}

TEST(editing_e2e, right_and_left_step_over_double_byte_characters) {
    // "日本a" is 5 bytes long, so X5 is the place after its last character. One more Right goes on
    // to the start of the next line, and Left from there comes back to X5. The next two Lefts go
    // over a to X4 and over 本 to X2.
    editing_session e("日本a\r\nnext\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("Right");
    ASSERT_TRUE(e.status("X2 Y0"));
    e.session.press("Right");
    e.session.press("Right");
    ASSERT_TRUE(e.status("X5 Y0"));
    e.session.press("Right");
    ASSERT_TRUE(e.status("X0 Y1"));
    e.session.press("Left");
    ASSERT_TRUE(e.status("X5 Y0"));
    e.session.press("Left");
    e.session.press("Left");
    ASSERT_TRUE(e.status("X2 Y0"));
}

TEST(editing_e2e, down_past_the_bottom_scrolls_one_row_and_keeps_the_last_row_blank) {
    session_options options;
    options.rows = 10;
    editing_session e(numbered_lines(30), options);
    ASSERT_TRUE(e.session.wait_for_row(9, "line 7"));
    for (int i = 0; i < 8; ++i) {
        e.session.press("Down");
        EXPECT_EQ(e.truth(numbered_lines(30)), "") << "Down " << i + 1;
    }
    ASSERT_TRUE(e.status("X0 Y8")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(2), "line 1");
    EXPECT_EQ(e.session.row(9), "line 8");
    EXPECT_EQ(e.session.row(10), "");
    e.session.press("Shift+Down");
    // From Y8 to Y24 is 16 lines, twice the eight text rows. The cursor's line is again the last
    // one shown.
    ASSERT_TRUE(e.status("X0 Y24")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(9), "line 24");
    EXPECT_EQ(e.truth(numbered_lines(30)), "");
}

TEST(editing_e2e, vi_mode_moves_with_hjkl_and_deletes_with_x) {
    editing_session e("abc\r\ndef\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("F2");
    // l goes to X1 and j to Y1, so x deletes the e of "def". After that k and h lead back to X0 Y0
    // and must leave the text alone.
    e.session.type("ljx");
    ASSERT_TRUE(e.session.wait_for_row(3, "df")) << e.session.screen_text();
    EXPECT_EQ(e.truth("abc\ndf\n"), "");
    e.session.type("kh");
    EXPECT_TRUE(e.status("X0 Y0 VI"));
    EXPECT_EQ(e.truth("abc\ndf\n"), "");
}

TEST(editing_e2e, tab_ins_backspace_enter_and_a_control_key) {
    editing_session e("ab\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("Tab");
    ASSERT_TRUE(e.session.wait_for_row(2, "    ab"));
    EXPECT_TRUE(e.status("X4 Y0"));
    // Ins puts a blank in at the cursor and leaves the cursor where it is, unlike Tab, which moved
    // it from X0 to X4 past its four blanks.
    e.session.press("Ins");
    ASSERT_TRUE(e.session.wait_for_row(2, "     ab"));
    EXPECT_TRUE(e.status("X4 Y0"));
    e.session.press("Home");
    e.session.press("Backspace");
    ASSERT_TRUE(e.session.wait_for_row(2, "    ab")) << "column 0 deletes under the cursor";
    e.session.press("End");
    e.session.press("Right");
    e.session.press("Right");
    e.session.press("Right");
    e.session.press("Right");
    e.session.press("Right");
    e.session.press("Right");
    // X6 is the end of the line, four blanks and "ab". Enter there carries no text down, so the
    // new line is empty and the status line shows 1 for it.
    ASSERT_TRUE(e.status("X6 Y0"));
    e.session.press("Enter");
    ASSERT_TRUE(e.status("X0 Y1 NOVI 1")) << e.session.screen_text();
}

TEST(editing_e2e, a_control_key_repaints_what_a_macro_left_on_the_screen) {
    session_options options;
    options.env["ZEBFKEY"] = "keys.txt";
    editing_session e("first\r\nsecond\r\n", options);
    // The status line and the current line are painted over the output's
    // first two rows; the rest stays until a full repaint.
    e.dir.write("keys.txt", ":F3\r\nprintf 'a\\nb\\nc\\nMACRO-OUTPUT\\n'\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("F3");
    ASSERT_TRUE(e.session.wait_for_row(4, "MACRO-OUTPUT")) << e.session.screen_text();
    ASSERT_TRUE(e.session.wait_for_row(2, "first")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(3), "c") << "only the current line is painted after a macro";
    e.session.press("Ctrl+L");
    ASSERT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "MACRO-OUTPUT"); }))
        << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_row(3, "second")) << e.session.screen_text();
    EXPECT_EQ(e.text_rows(), (std::vector<std::string>{"first", "second"}));
}

TEST(editing_e2e, shift_f10_ends_with_status_0_and_leaves_the_screen) {
    editing_session e("keep me\r\n");
    ASSERT_TRUE(e.session.wait_for_row(2, "keep me"));
    e.session.press("Shift+F10");
    EXPECT_EQ(e.session.wait_exit(), 0);
    EXPECT_NE(e.session.screen_text().find("keep me"), std::string::npos);
    EXPECT_TRUE(e.session.modes().c_lflag & ECHO) << "the terminal is back in the user's mode";
}

TEST(editing_e2e, pc98_keys_give_the_same_results) {
    session_options options;
    options.env["PCTYPE"] = "PC98";
    editing_session e("日本a\r\nnext\r\n", options);
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("Right");
    e.session.press("Down");
    ASSERT_TRUE(e.status("X2 Y1")) << e.session.screen_text();
    e.session.press("F2");
    ASSERT_TRUE(e.status("VI"));
    e.session.press("Shift+F10");
    EXPECT_EQ(e.session.wait_exit(), 0);
}

TEST(editing_e2e, msdos_up_arrives_as_two_key_codes) {
    session_options options;
    options.env["PCTYPE"] = "MSDOS";
    editing_session e("ab\r\ncd\r\n", options);
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("Down");
    // 0x00 repaints; 0x50 is the letter P, typed into the line.
    EXPECT_TRUE(e.session.wait_for_row(2, "Pab")) << e.session.screen_text();
}

TEST(editing_e2e, control_bytes_of_the_file_never_reach_the_terminal) {
    temp_dir dir;
    // The literal is cut after \x9b because a hex escape takes in every hex digit that follows,
    // and the 2 of "2J" would become part of it.
    dir.write("ctl.txt", std::string("a\x1b]0;title\x07z\x9b") + "2J\r\n\x1b[31mred\r\n");
    session_options options;
    options.directory = dir.path();
    options.args = {"ctl.txt"};
    terminal_session session(options);
    ASSERT_TRUE(session.wait_for_text("title")) << session.screen_text();
    session.press("Down");
    session.press("Shift+F10");
    EXPECT_EQ(session.wait_exit(), 0);
    const std::string& out = session.output();
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    // ESC is looked for only together with the rest of the file's sequences, since the editor
    // sends escape sequences of its own to draw the screen.
    EXPECT_EQ(out.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(out.find('\x9b'), std::string::npos);
    EXPECT_EQ(out.find("\x1b[31mred"), std::string::npos);
}

} // namespace zeb::test
