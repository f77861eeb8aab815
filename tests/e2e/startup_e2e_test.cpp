// Starting and ending the editor in a real terminal.
#include "terminal_session.h"

#include <gtest/gtest.h>

namespace zeb::test {

TEST(startup_e2e, without_a_name_the_file_is_asked_for_and_file_name_stays_empty) {
    // Declared before the session, so it is destroyed after it: the directory outlives the
    // terminal that works in it.
    temp_dir dir;
    dir.write("a.txt", to_sjis("漢字の行\r\n"));
    session_options options;
    options.directory = dir.path();
    terminal_session session(options);
    // An ASSERT, since keys typed before the prompt is up would prove nothing about the reply.
    ASSERT_TRUE(session.wait_for_text("read_file disk file name =>")) << session.screen_text();
    EXPECT_EQ(session.cursor().row, 2);
    session.type("a.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for_row(2, "漢字の行")) << session.screen_text();
    // The space right after "FILE=" is the check: the file was read, yet the typed name is not
    // shown as the file's name.
    EXPECT_TRUE(session.wait_for_text("FILE= X0 Y0 NOVI 9")) << session.screen_text();
}

TEST(startup_e2e, a_missing_file_gives_one_empty_line_and_keeps_the_name) {
    temp_dir dir;
    session_options options;
    options.directory = dir.path();
    // The status line below must show the first name; the second has no effect on it.
    options.args = {"new.txt", "ignored.txt"};
    terminal_session session(options);
    ASSERT_TRUE(session.wait_for_row(2, "file name not found !")) << session.screen_text();
    // The message is 21 characters in columns 1 to 21, so column 22 is the next cell.
    EXPECT_EQ(session.cursor().column, 22) << "on the cleared space after the \"!\"";
    session.press("Enter");
    EXPECT_TRUE(session.wait_for_text("FILE=new.txt X0 Y0 NOVI 1")) << session.screen_text();
}

TEST(startup_e2e, two_rows_leave_no_text_area_but_the_editor_runs) {
    temp_dir dir;
    dir.write("a.txt", "abc\r\n");
    session_options options;
    options.rows = 2;
    options.directory = dir.path();
    options.args = {"a.txt"};
    terminal_session session(options);
    ASSERT_TRUE(session.wait_for_text("FILE=a.txt")) << session.screen_text();
    session.press("Shift+F10");
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(startup_e2e, not_a_terminal_is_refused_in_one_line) {
    session_options options;
    options.program = "/bin/sh";
    // Only the editor's input is redirected; its messages still reach the terminal. The shell
    // prints the editor's status because its own exit status would be that of echo.
    options.args = {"-c", std::string(ZEB_BINARY) + " </dev/null; echo status=$?"};
    terminal_session session(options);
    ASSERT_TRUE(session.wait_for_text("status=2")) << session.screen_text();
    EXPECT_TRUE(session.wait_for_text("must be a terminal")) << session.screen_text();
}

TEST(startup_e2e, a_name_too_long_for_the_editor_is_refused_not_cut) {
    session_options options;
    // 70 + 4 = 74 bytes, 11 over the limit of 63.
    options.args = {std::string(70, 'n') + ".txt"};
    terminal_session session(options);
    EXPECT_EQ(session.wait_exit(), 2);
    EXPECT_TRUE(session.wait_for_text("longer than 63 bytes")) << session.screen_text();
}

} // namespace zeb::test
