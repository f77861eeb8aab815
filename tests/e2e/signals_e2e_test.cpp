// The editor and its terminal: ending signals and a terminal that goes away
// keep a changed text in an emergency file; a resized terminal gets a
// repainted screen; the control keys that a terminal would turn into
// signals reach the editor as keys.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

namespace zeb::test {

// The bits of a file's mode; -1 when it does not exist.
int file_mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

struct ending_case {
    const char* what;
    int signal_number; // 0: the terminal closes
};

TEST(signals_e2e, a_changed_text_is_saved_beside_the_file_and_the_terminal_given_back) {
    const ending_case cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"hang-up", 0}};
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        editing_session e("abc\r\nend\r\n");
        // Made once the editor is up, so that start-up has no word about it.
        ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
        e.dir.write("notes.txt.save", "someone's\n");
        e.session.type("x");
        ASSERT_TRUE(e.status("X1 Y0")) << e.session.screen_text();
        if (c.signal_number) {
            ::kill(e.session.pid(), c.signal_number);
        } else {
            e.session.hang_up();
        }
        EXPECT_EQ(e.session.wait_exit(), 128 + (c.signal_number ? c.signal_number : SIGHUP));
        EXPECT_EQ(e.dir.read("notes.txt.save.1"), "xabc\r\nend\r\n");
        EXPECT_EQ(file_mode(e.dir.path("notes.txt.save.1")), 0600);
        EXPECT_EQ(e.dir.read("notes.txt.save"), "someone's\n") << "never replaced";
        EXPECT_EQ(e.dir.read("notes.txt"), to_sjis("abc\r\nend\r\n"));
        if (c.signal_number == SIGTERM) {
            EXPECT_NE(e.session.modes().c_lflag & ICANON, 0u) << "the user's mode is back";
            EXPECT_TRUE(e.session.wait_for_text("saved to notes.txt.save.1"))
                << e.session.screen_text();
        }
    }
}

TEST(signals_e2e, without_changes_nothing_is_written) {
    editing_session e("abc\r\n");
    e.session.type("x");
    ASSERT_TRUE(e.status("X1 Y0")) << e.session.screen_text();
    e.command("W notes.txt");
    ASSERT_TRUE(e.file_becomes("notes.txt", "xabc\r\n"));
    ASSERT_TRUE(e.session.wait_for_row(2, "xabc")) << e.session.screen_text();
    ::kill(e.session.pid(), SIGTERM);
    EXPECT_EQ(e.session.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(e.dir.read("notes.txt.save"), std::nullopt);
}

TEST(signals_e2e, a_signal_during_a_prompt_saves_at_once) {
    editing_session e("abc\r\n");
    e.session.type("x");
    ASSERT_TRUE(e.status("X1 Y0")) << e.session.screen_text();
    e.session.press("Esc");
    ASSERT_TRUE(e.session.wait_for_text("Command name =>")) << e.session.screen_text();
    e.session.type("wr"); // half a reply
    ::kill(e.session.pid(), SIGHUP);
    EXPECT_EQ(e.session.wait_exit(), 128 + SIGHUP);
    EXPECT_EQ(e.dir.read("notes.txt.save"), "xabc\r\n");
}

TEST(signals_e2e, control_keys_that_would_be_signals_reach_the_editor) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    for (const char* key : {"Ctrl+C", "Ctrl+Z", "Ctrl+S", "Ctrl+Q", "Ctrl+\\"})
        e.session.press(key);
    e.session.type("ok"); // shown only when Ctrl-S stopped no output
    ASSERT_TRUE(e.session.wait_for_row(2, "okabc")) << e.session.screen_text();
    EXPECT_TRUE(e.session.running());
    e.command("q");
    ASSERT_TRUE(e.session.wait_for_text("quit y/[n]")) << e.session.screen_text();
    e.session.type("y");
    e.session.press("Enter");
    EXPECT_EQ(e.session.wait_exit(), 0);
}

TEST(signals_e2e, a_resized_terminal_gets_the_whole_screen_with_the_current_line_on_it) {
    editing_session e(numbered_lines(40));
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    for (int i = 0; i < 20; ++i) e.session.press("Down");
    ASSERT_TRUE(e.status("X0 Y20")) << e.session.screen_text();
    ASSERT_EQ(e.session.cursor().row, 22);

    e.session.resize(10, 60); // 8 text rows: line 20 goes to the last of them
    ASSERT_TRUE(e.session.wait_for_row(9, "line 20")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_row(2, "line 13")) << e.session.screen_text();
    EXPECT_NE(e.session.row(1).find("Y20"), std::string::npos) << e.session.screen_text();
    EXPECT_EQ(e.session.cursor().row, 9);
    e.session.press("Down");
    ASSERT_TRUE(e.session.wait_for_row(9, "line 21")) << "scrolls within 8 rows\n"
                                                      << e.session.screen_text();
    EXPECT_EQ(e.session.row(10), "") << "the row below the text stays blank";

    e.session.resize(30, 100); // 28 text rows: every row repainted
    ASSERT_TRUE(e.session.wait_for_row(27, "line 39")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(28), "");
    EXPECT_EQ(e.session.row(2), "line 14");
    EXPECT_EQ(e.session.row(9), "line 21");
    EXPECT_EQ(e.session.cursor().row, 9);
}

TEST(signals_e2e, a_resize_during_a_prompt_keeps_the_reply_and_the_command_repaints) {
    editing_session e(numbered_lines(40));
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.session.press("Esc");
    ASSERT_TRUE(e.session.wait_for_text("Command name =>")) << e.session.screen_text();
    e.session.type("j");
    ASSERT_TRUE(e.session.wait_for_text("Command name =>j")) << e.session.screen_text();
    e.session.resize(12, 80);
    e.session.type("3");
    ASSERT_TRUE(e.session.wait_for_text("Command name =>j3")) << "echoed where it began\n"
                                                              << e.session.screen_text();
    e.session.press("Enter");
    ASSERT_TRUE(e.status("X0 Y3")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_row(11, "line 9")) << "10 text rows\n"
                                                      << e.session.screen_text();
    EXPECT_EQ(e.session.row(12), "");
}

TEST(signals_e2e, a_terminal_of_one_row_waits_until_it_is_larger) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    e.session.resize(1, 40);
    ASSERT_TRUE(e.session.wait_for_row(1, "zeb: the terminal is too small"))
        << e.session.screen_text();
    e.session.type("q");
    EXPECT_TRUE(e.session.wait_quiet(300));
    EXPECT_EQ(e.session.row(1), "zeb: the terminal is too small") << "no key was taken";
    e.session.resize(25, 80);
    ASSERT_TRUE(e.session.wait_for_row(2, "qabc")) << "the key is taken now\n"
                                                   << e.session.screen_text();
    EXPECT_TRUE(e.status("X1 Y0")) << e.session.screen_text();
}

} // namespace zeb::test
