// The terminal harness itself, checked with small shell scripts, so that a
// failing editor test can be trusted to be the editor's fault.
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace zeb::test {
namespace {

// The script is handed to sh -c as one argument, so it needs no quoting beyond that of the C++
// literal.
session_options shell(const std::string& script) {
    session_options options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

// A script that echoes each byte it receives as cat -v shows it, in raw mode,
// after first running `setup` (e.g. to switch key modes).
session_options key_echo(const std::string& setup = "") {
    // Raw mode lets bytes such as ^C and ^M arrive unchanged and without waiting for a line end;
    // -echo keeps the terminal from showing them a second time. Callers wait for "ready" before
    // pressing keys, because only then are these settings and those of `setup` in force.
    return shell("stty raw -echo; " + setup + "printf 'ready\\r\\n'; exec cat -v");
}

// The count includes the entries "." and ".." and the descriptor opendir itself uses. They are the
// same in every call, so only the difference between two counts means anything.
int open_fds() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

TEST(terminal_session, screen_rows_wide_characters_colours_and_cursor) {
    terminal_session s(
        shell("printf '\\033[31m赤\\033[m abc  \\r\\n\\033[33;7mYL\\033[m\\r\\n半角ｶﾅ\\033[4;9H'"));
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_text();
    EXPECT_EQ(s.row(1), "赤 abc"); // wide character once, trailing blanks dropped
    EXPECT_EQ(s.row(2), "YL");
    EXPECT_EQ(s.row(3), "半角ｶﾅ");
    EXPECT_EQ(s.row(4), "");
    EXPECT_EQ(s.row(0), ""); // outside the screen
    EXPECT_EQ(s.row(26), "");
    EXPECT_EQ(s.cursor().row, 4);
    EXPECT_EQ(s.cursor().column, 9);

    EXPECT_EQ(s.style_at(1, 1).foreground, 1); // red
    EXPECT_FALSE(s.style_at(1, 1).reverse);
    // 赤 takes columns 1 and 2 and the blank column 3, so "a" stands in column 4. A colour of -1 is
    // the terminal's default.
    EXPECT_EQ(s.style_at(1, 4).foreground, -1); // "a" after the reset
    EXPECT_EQ(s.style_at(2, 2).foreground, 3);  // yellow
    // Reverse is reported as a flag of its own: the yellow stays the foreground and is not swapped
    // into the background.
    EXPECT_TRUE(s.style_at(2, 2).reverse);
    EXPECT_EQ(s.style_at(2, 2).background, -1);
    EXPECT_NE(s.output().find("\033[31m"), std::string::npos); // raw bytes kept
}

TEST(terminal_session, exit_status_and_signal) {
    struct {
        const char* script;
        // A child ended by a signal is reported the way a shell does it, as 128 plus the signal
        // number: SIGTERM is 15, which gives 143. The status must be remembered by the session, as
        // the system hands it out only once.
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const auto& c : cases) {
        terminal_session s(shell(c.script));
        EXPECT_EQ(s.wait_exit(), c.status) << c.script;
        EXPECT_EQ(s.wait_exit(), c.status) << "asked twice: " << c.script;
        EXPECT_FALSE(s.running());
    }
}

TEST(terminal_session, clean_environment_size_and_directory) {
    temp_dir work;
    // ${LC_ALL-unset} prints "unset" only if the variable does not exist at all, so an empty one
    // would be noticed. ${PATH:+path} prints a fixed word for any PATH that is not empty, which
    // keeps the expected row the same on every machine.
    session_options options = shell("stty size; echo \"$TERM|$LANG|${ZEBLEN}|${LC_ALL-unset}|"
                                    "${PATH:+path}\"; echo \"$HOME\"; pwd");
    options.rows = 12;
    options.columns = 70;
    options.directory = work.path();
    // A value of nullopt takes the variable out of the child's environment, hence the empty field
    // for LANG in row 2.
    options.env = {{"ZEBLEN", "40"}, {"LANG", std::nullopt}};
    setenv("LC_ALL", "C", 1); // the test's own environment must not leak through
    terminal_session s(options);
    unsetenv("LC_ALL");
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_text();
    EXPECT_EQ(s.row(1), "12 70");
    EXPECT_EQ(s.row(2), "xterm-256color||40|unset|path");
    EXPECT_EQ(s.row(3), s.home());
    EXPECT_EQ(s.row(4), work.path());
    EXPECT_NE(s.home(), work.path());
}

TEST(terminal_session, named_keys_arrive_as_xterm_sends_them) {
    struct {
        const char* key;
        const char* bytes; // as cat -v shows them (it passes tab and line feed)
    } cases[] = {
        {"Up", "^[[A"},
        {"Down", "^[[B"},
        {"Right", "^[[C"},
        {"Left", "^[[D"},
        {"Shift+Up", "^[[1;2A"},
        {"Ctrl+Left", "^[[1;5D"},
        {"Home", "^[[H"},
        {"End", "^[[F"},
        {"PgUp", "^[[5~"},
        {"PgDn", "^[[6~"},
        {"Ins", "^[[2~"},
        {"Del", "^[[3~"},
        {"F1", "^[OP"},
        {"F4", "^[OS"},
        {"F5", "^[[15~"},
        {"F10", "^[[21~"},
        {"F12", "^[[24~"},
        {"Shift+F1", "^[[1;2P"},
        {"Shift+F10", "^[[21;2~"},
        {"Shift+F12", "^[[24;2~"},
        {"Tab", "\t"},
        {"Shift+Tab", "^[[Z"},
        {"Backspace", "^?"},
        {"Enter", "^M"},
        {"Esc", "^["},
        {"Space", " "},
        {"Q", "Q"},
        {"Ctrl+A", "^A"},
        {"Ctrl+k", "^K"},
        {"Ctrl+I", "\t"},
        {"Ctrl+J", "\n"},
        {"Ctrl+M", "^M"},
        {"Ctrl+[", "^["},
        {"Ctrl+Space", "^@"},
        {"Ctrl+@", "^@"},
        {"Ctrl+]", "^]"},
        {"Alt+x", "^[x"},
        {"Shift+a", "A"},
    };
    terminal_session s(key_echo());
    ASSERT_TRUE(s.wait_for_text("ready")) << s.screen_text();
    for (const auto& c : cases) {
        std::size_t mark = s.output().size();
        s.press(c.key);
        s.type("."); // cat echoes it after the key's bytes
        // The dot marks the end of the key's bytes, whose number differs from key to key; none of
        // the expected strings contains one. The size has to be checked as well, because the dot
        // of the key before is still the last byte until new output comes.
        ASSERT_TRUE(s.wait_until([&] {
            return s.output().size() > mark && s.output().back() == '.';
        })) << c.key;
        std::string got = s.output().substr(mark);
        EXPECT_EQ(got.substr(0, got.size() - 1), c.bytes) << c.key;
    }
    std::size_t mark = s.output().size();
    s.type("日a");
    s.send_bytes("\x01.");
    ASSERT_TRUE(s.wait_until([&] { return s.output().size() > mark && s.output().back() == '.'; }));
    // cat -v writes a byte above 0x7f as M- and the byte less 0x80. 日 is E6 97 A5 in UTF-8, which
    // gives M-f, M-^W and M-%.
    EXPECT_EQ(s.output().substr(mark), "M-fM-^WM-%a^A.");
    EXPECT_THROW(s.press("Hyper+Q"), std::invalid_argument);
    EXPECT_THROW(s.press("F13"), std::invalid_argument);
}

TEST(terminal_session, keys_follow_the_application_modes_the_program_sets) {
    struct {
        const char* key;
        const char* bytes;
    } cases[] = {{"Up", "^[OA"},          {"Left", "^[OD"}, {"Home", "^[OH"},
                 {"Shift+Up", "^[[1;2A"}, {"F1", "^[OP"},   {"Enter", "^M"}};
    // The two sequences switch on application cursor keys and the application keypad. They are
    // printed before "ready", so the emulator has taken them in before the first key. Plain arrows
    // and Home then begin with ^[O, while Shift+Up keeps its ^[[ form.
    terminal_session s(key_echo("printf '\\033[?1h\\033='; "));
    ASSERT_TRUE(s.wait_for_text("ready")) << s.screen_text();
    for (const auto& c : cases) {
        std::size_t mark = s.output().size();
        s.press(c.key);
        s.type(".");
        ASSERT_TRUE(s.wait_until([&] {
            return s.output().size() > mark && s.output().back() == '.';
        })) << c.key;
        std::string got = s.output().substr(mark);
        EXPECT_EQ(got.substr(0, got.size() - 1), c.bytes) << c.key;
    }
}

TEST(terminal_session, answers_cursor_position_queries_and_reports_modes) {
    // The answer ESC [ 5 ; 7 R is exactly the six bytes dd reads; a longer position would be cut.
    // It has no line end, so without raw mode dd would go on waiting. The final sleep keeps the
    // script alive while the terminal's modes are read.
    terminal_session s(
        shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; "
              "r=$(dd bs=1 count=6 2>/dev/null | cat -v); printf '\\r\\n<%s>\\a' \"$r\"; "
              "sleep 30"));
    ASSERT_TRUE(s.wait_for_row(6, "<^[[5;7R>")) << s.screen_text();
    EXPECT_EQ(s.bells(), 1);
    termios t = s.modes();
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u); // as the script left the terminal
}

TEST(terminal_session, waits_end_at_their_timeout) {
    using clock = std::chrono::steady_clock;
    terminal_session s(shell("printf 'here'; while :; do sleep 0.02; printf .; done"));
    ASSERT_TRUE(s.wait_for_text("here"));
    auto start = clock::now();
    EXPECT_FALSE(s.wait_for_text("never", 300));
    EXPECT_FALSE(s.wait_for_row(1, "here", 300)); // the dots keep coming
    // A dot comes about every 20 ms, so 200 ms of silence never occurs and the wait runs to its
    // limit of 300 ms. Three waits of 300 ms give the lower bound of 900 below.
    EXPECT_FALSE(s.wait_quiet(200, 300));
    auto waited = clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(10)); // returned, did not hang

    pid_t child = s.pid();
    EXPECT_EQ(s.wait_exit(200), -1); // still running: killed
    EXPECT_FALSE(s.running());
    // Signal 0 only asks whether the process exists. A killed child that nobody had waited for
    // would still be found, so -1 shows that it was reaped too.
    EXPECT_EQ(kill(child, 0), -1);
    EXPECT_EQ(s.wait_exit(), -1);
}

TEST(terminal_session, quiet_after_the_program_stops_writing) {
    // The sleep keeps the program running, so the quiet comes from its silence and not from its
    // end.
    terminal_session s(shell("printf 'one'; sleep 30"));
    EXPECT_TRUE(s.wait_quiet(100));
    EXPECT_EQ(s.row(1), "one");
}

TEST(terminal_session, ending_reaps_the_child_and_closes_everything) {
    int before = open_fds();
    pid_t child;
    {
        // The script leaves a second process in the background, so the session has to end while
        // more than its direct child is running.
        terminal_session s(shell("sleep 30 & sleep 30"));
        child = s.pid();
        ASSERT_TRUE(s.running());
    }
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1); // reaped already
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(open_fds(), before);

    // The session itself can be constructed for a program that does not exist. The failure shows
    // up as the child's exit status 127 and as a message on the screen.
    terminal_session missing({.program = "/nonexistent/program"});
    EXPECT_EQ(missing.wait_exit(), 127);
    EXPECT_TRUE(missing.wait_for_text("exec failed"));
}

TEST(test_files, sjis_conversions) {
    // The literal is split before abc because a, b and c are hex digits and would be read as part
    // of \xea.
    EXPECT_EQ(to_sjis("日本語abc"), "\x93\xfa\x96\x7b\x8c\xea"
                                    "abc");
    EXPECT_EQ(to_sjis("ｱ①"), "\xb1\x87\x40");
    EXPECT_EQ(from_sjis("\x93\xfa\x96\x7b\x8c\xea\n"), "日本語\n");
    EXPECT_THROW(to_sjis("😀"), std::runtime_error);
    EXPECT_THROW(from_sjis("\x80"), std::runtime_error);
    EXPECT_THROW(from_sjis("a\x93"), std::runtime_error); // lone lead byte
}

TEST(test_files, temp_dir_holds_exact_bytes_and_goes_away) {
    std::string where;
    {
        temp_dir dir;
        where = dir.path();
        // The length is given because the bytes contain a NUL, where a plain C string would end
        // after three of the six.
        const std::string bytes("a\r\n\0\x1a\xff", 6);
        dir.write("f.txt", bytes);
        EXPECT_EQ(dir.read("f.txt"), bytes);
        EXPECT_EQ(read_file(dir.path("f.txt")), bytes);
        EXPECT_EQ(dir.read("missing"), std::nullopt);
        std::filesystem::create_directory(dir.path("locked"));
        dir.write("locked/g", "x");
        // With no permission bits left, an ordinary user cannot list or empty this directory, yet
        // the destructor has to remove it with the file inside.
        chmod(dir.path("locked").c_str(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(where));
}

// The editor refuses a screen with no room for text and status line.
TEST(zeb_smoke, one_row_terminal_is_refused) {
    terminal_session s({.rows = 1, .columns = 80});
    EXPECT_EQ(s.wait_exit(), 0) << s.output();
    EXPECT_NE(s.output().find("cant get WINDOW size."), std::string::npos) << s.output();
}

} // namespace
} // namespace zeb::test
