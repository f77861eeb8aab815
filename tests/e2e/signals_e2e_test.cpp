// The editor and its terminal: ending signals and a terminal that goes away
// keep a changed text in an emergency file; an interrupt from outside and a
// file-size limit do not end the editor; a stop gives the terminal back and
// the continue repaints; a resized terminal gets a repainted screen; the
// control keys that a terminal would turn into signals reach the editor as
// keys; a signal that lands just before the key wait reads is not lost.
#include "call_hold.h"
#include "editing_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    const ending_case cases[] = {
        {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"hang-up", 0}};
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        editing_session e("abc\r\nend\r\n");
        // Made once the editor is up, so that start-up has no word about it.
        ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
        e.dir.write("notes.txt.save", "someone's\n");
        ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
        const int ended = send_ending(e.session, c.signal_number);
        EXPECT_EQ(e.session.wait_exit(), ended);
        EXPECT_EQ(e.dir.read("notes.txt.save.1"), "xabc\r\nend\r\n");
        EXPECT_EQ(file_mode(e.dir.path("notes.txt.save.1")), 0600);
        EXPECT_EQ(e.dir.read("notes.txt.save"), "someone's\n") << "never replaced";
        EXPECT_EQ(e.dir.read("notes.txt"), to_sjis("abc\r\nend\r\n"));
        if (c.signal_number == SIGTERM || c.signal_number == SIGQUIT) {
            EXPECT_NE(e.session.modes().c_lflag & ICANON, 0u) << "the user's mode is back";
            EXPECT_TRUE(e.session.wait_for_text("saved to notes.txt.save.1"))
                << e.session.screen_text();
        }
    }
}

// Every other signal whose default would end the process: the user, timer
// and resource signals, the fault signals as another process sends them,
// and the real-time ones. Each saves the text, gives the terminal back and
// ends with 128 + its number.
TEST(signals_e2e, every_signal_that_would_end_the_editor_keeps_the_text_and_the_terminal) {
    const int table[] = {SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,  SIGXCPU,
                         SIGIO,   SIGPWR,  SIGSTKFLT, SIGTRAP,   SIGSYS,   SIGSEGV,
                         SIGBUS,  SIGFPE,  SIGILL,    SIGABRT,   SIGRTMIN, SIGRTMAX};
    for (int signal_number : table) {
        SCOPED_TRACE(signal_number);
        editing_session e("abc\r\n");
        ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
        const int ended = send_ending(e.session, signal_number);
        EXPECT_EQ(e.session.wait_exit(), ended);
        EXPECT_EQ(e.dir.read("notes.txt.save"), "xabc\r\n");
        EXPECT_EQ(e.session.modes().c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO})
            << "the user's mode is back";
        EXPECT_TRUE(e.session.wait_for_text("saved to notes.txt.save")) << e.session.screen_text();
    }
}

TEST(signals_e2e, the_saved_name_is_shown_with_stand_ins_for_what_would_act_on_the_terminal) {
    // A title change and a cursor report request, whose answer a terminal
    // would type into the shell.
    const std::string name = "t\x1b]0;owned\x07\x1b[6n.txt";
    editing_session e("abc\r\n", {}, name);
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
    ::kill(e.session.pid(), SIGTERM);
    EXPECT_EQ(e.session.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(e.dir.read(name + ".save"), "xabc\r\n");
    EXPECT_TRUE(e.session.wait_for_text("saved to t\\x1B]0;owned\\x07\\x1B[6n.txt.save"))
        << e.session.screen_text();
    EXPECT_EQ(e.session.output().find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(e.session.output().find("\x1b[6n"), std::string::npos);
}

TEST(signals_e2e, an_interrupt_from_outside_changes_nothing) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
    ::kill(e.session.pid(), SIGINT);
    e.session.type("y");
    ASSERT_TRUE(e.session.wait_for_row(2, "xyabc")) << e.session.screen_text();
    EXPECT_TRUE(e.session.running());
    EXPECT_EQ(e.dir.read("notes.txt.save"), std::nullopt);
}

TEST(signals_e2e, a_write_past_the_file_size_limit_is_reported_and_the_editor_goes_on) {
    temp_dir dir;
    const std::string text = numbered_lines(100); // 990 bytes: more than 512
    dir.write("notes.txt", text);
    // ulimit -f counts blocks of 512 bytes.
    terminal_session s({.program = "/bin/sh",
                        .args = {"-c", "ulimit -f 1 && exec \"$0\" notes.txt", ZEB_BINARY},
                        .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
    s.type("x");
    ASSERT_TRUE(s.wait_for_text("X1 Y0")) << s.screen_text();
    send_command(s, "W notes.txt");
    ASSERT_TRUE(s.wait_for_text("File too large")) << s.screen_text();
    EXPECT_TRUE(s.running());
    EXPECT_EQ(dir.read("notes.txt"), text) << "the old text stays";
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_row(2, "xline 0")) << s.screen_text();
    send_command(s, "q");
    ASSERT_TRUE(s.wait_for_text("quit y/[n]")) << s.screen_text();
    s.type("y");
    s.press("Enter");
    EXPECT_EQ(s.wait_exit(), 0);
}

// The pid of the one child of process parent; -1 when there is none.
pid_t only_child(pid_t parent) {
    const std::string list =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::optional<std::string> children = read_file(list);
    if (!children || children->empty()) return -1;
    return static_cast<pid_t>(std::stol(*children));
}

// A stop of the editor's own (SIGTSTP) or one it cannot see (SIGSTOP, after
// which the shell puts its own mode on the terminal): fg takes the
// terminal back in raw mode and draws everything again.
TEST(signals_e2e, a_stop_gives_the_terminal_back_and_fg_gets_the_whole_screen_again) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "needs bash for its job control";
    for (int stop : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(strsignal(stop));
        temp_dir dir;
        dir.write("notes.txt", numbered_lines(5));
        // An interactive shell with job control, reading its lines in the
        // terminal's own mode.
        terminal_session s({.program = "/bin/bash",
                            .args = {"--norc", "--noprofile", "--noediting", "-i"},
                            .env = {{"PS1", "$ "}},
                            .directory = dir.path()});
        ASSERT_TRUE(s.wait_for_text("$")) << s.screen_text();
        s.type(std::string(ZEB_BINARY) + " notes.txt");
        s.press("Enter");
        ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
        s.type("x");
        ASSERT_TRUE(s.wait_for_row(2, "xline 0")) << s.screen_text();
        const pid_t editor = only_child(s.pid());
        if (editor <= 0) GTEST_SKIP() << "this kernel does not list a process's children";

        ::kill(editor, stop);
        ASSERT_TRUE(s.wait_for_text("Stopped")) << s.screen_text();
        EXPECT_NE(s.modes().c_lflag & ICANON, 0u);
        const std::size_t before = s.output().size();
        s.type("fg");
        s.press("Enter");
        // Everything is drawn again over what the shell wrote, in raw mode.
        ASSERT_TRUE(s.wait_until([&] {
            return s.row(2) == "xline 0" && s.row(6) == "line 4" &&
                   s.screen_text().find("Stopped") == std::string::npos &&
                   s.screen_text().find("X1 Y0") != std::string::npos;
        })) << s.screen_text();
        EXPECT_EQ(s.modes().c_lflag & (ICANON | ECHO), 0u) << "raw mode again";
        EXPECT_NE(s.output().find("line 3", before), std::string::npos) << "rows sent anew";
        s.type("y");
        ASSERT_TRUE(s.wait_for_row(2, "xyline 0")) << "keys work as before\n" << s.screen_text();
        s.press("Shift+F10"); // a special key too, not held for a line end
        EXPECT_TRUE(s.wait_until([&] { return only_child(s.pid()) <= 0; })) << "the editor quit";
    }
}

// An ending while a shell command runs is acted on at once: the text is
// saved and the editor ends without waiting for the command, whether it
// sleeps, ignores the hang-up, or is a shell the user works in (which
// takes the terminal's foreground, so that taking the terminal back would
// stop the editor).
TEST(signals_e2e, an_ending_does_not_wait_for_a_shell_command) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "needs bash for its job control";
    struct child_case {
        const char* what;
        const char* command;
        int signal_number; // 0: the terminal closes
    } cases[] = {
        {"a command that sleeps", "s sleep 5", SIGTERM},
        {"a command that ignores the hang-up", "s trap '' HUP; sleep 30", 0},
        {"an interactive shell", "s", SIGTERM},
        {"an interactive shell, hung up", "s", 0},
    };
    for (const child_case& c : cases) {
        SCOPED_TRACE(c.what);
        editing_session e("abc\r\n", {.env = {{"SHELL", "/bin/bash"}}});
        ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
        e.command(c.command);
        ASSERT_TRUE(e.session.wait_until([&] { return only_child(e.session.pid()) > 0; }))
            << "the command runs";
        e.session.wait_quiet(200); // an interactive shell takes the terminal
        const int ended = send_ending(e.session, c.signal_number);
        EXPECT_EQ(e.session.wait_exit(2000), ended);
        EXPECT_EQ(e.dir.read("notes.txt.save"), "xabc\r\n");
    }
}

// A terminal that takes no output (its reader stopped, XOFF) holds the
// frame the editor is sending; an ending still saves the text and ends.
TEST(signals_e2e, an_ending_does_not_wait_for_a_terminal_that_takes_no_output) {
    editing_session e(numbered_lines(40));
    ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
    e.session.hold_output();
    for (int i = 0; i < 5; ++i) e.session.press("PgDn"); // frames that wait in the write
    e.session.wait_quiet(300);
    ::kill(e.session.pid(), SIGTERM);
    EXPECT_EQ(e.session.wait_exit(3000), 128 + SIGTERM);
    EXPECT_EQ(e.dir.read("notes.txt.save"), "x" + numbered_lines(40));
}

TEST(signals_e2e, without_changes_nothing_is_written) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
    e.command("W notes.txt");
    ASSERT_TRUE(e.file_becomes("notes.txt", "xabc\r\n"));
    ASSERT_TRUE(e.status("Zeb File notes.txt written: 1 line")) << e.session.screen_text();
    ::kill(e.session.pid(), SIGTERM);
    EXPECT_EQ(e.session.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(e.dir.read("notes.txt.save"), std::nullopt);
}

TEST(signals_e2e, a_signal_during_a_prompt_saves_at_once) {
    editing_session e("abc\r\n");
    ASSERT_TRUE(type_a_change(e)) << e.session.screen_text();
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

// The key wait reads the terminal in rounds. A signal that lands after it
// last looked and before its read begins (the editor held there) is acted
// on when that round is over, without a key: a new size and a continue
// repaint, an ending saves the text and ends.
TEST(signals_e2e, a_signal_just_before_the_key_read_is_acted_on_when_its_round_is_over) {
    temp_dir holds;
    call_hold hold(holds.path());
    editing_session e(numbered_lines(40), {.env = hold.env("read")});
    ASSERT_EQ(hold.wait_held(), "read") << "the wait for the first key";
    ASSERT_TRUE(e.status("X0 Y0")) << "the screen is sent before the read\n"
                                   << e.session.screen_text();
    e.session.type("x");
    hold.release();
    ASSERT_EQ(hold.wait_held(), "read");
    ASSERT_TRUE(e.status("X1 Y0")) << e.session.screen_text();

    e.session.resize(10, 60); // SIGWINCH, while held
    hold.release();
    ASSERT_EQ(hold.wait_held(), "read") << "waiting for a key again";
    EXPECT_TRUE(e.session.wait_for_row(9, "line 7")) << e.session.screen_text();

    std::size_t before = e.session.output().size();
    ::kill(e.session.pid(), SIGCONT);
    hold.release();
    ASSERT_EQ(hold.wait_held(), "read");
    EXPECT_TRUE(e.session.wait_until([&] {
        return e.session.output().find("line 5", before) != std::string::npos;
    })) << "every row sent anew";

    ::kill(e.session.pid(), SIGTERM);
    hold.release();
    EXPECT_EQ(e.session.wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(e.dir.read("notes.txt.save"), "x" + numbered_lines(40));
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
