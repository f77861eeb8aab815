// The command prompt as a user meets it: the help panel, writing with its
// backups, the ways to end, the jump keys, the shell, and a save that fails.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zeb::test {

namespace {

// Text columns 1 to 34 holding left (ASCII and kanji, 2 columns each), as a
// row shows them before the panel that starts in column 35.
std::string left_part(const std::string& left, int columns_used) {
    return left + std::string(static_cast<std::size_t>(34 - columns_used), ' ');
}

} // namespace

TEST(commands_e2e, esc_and_f1_open_the_prompt_beside_the_help_panel) {
    editing_session e("first\r\nsecond\r\nthird\r\nfourth\r\nfifth\r\n漢字\r\n");
    ASSERT_TRUE(e.session.wait_for_row(7, "漢字")) << e.session.screen_text();
    for (const char* key : {"Esc", "F1"}) {
        SCOPED_TRACE(key);
        e.session.press(key);
        ASSERT_TRUE(e.session.wait_for_text("Command name =>")) << e.session.screen_text();
        ASSERT_TRUE(
            e.session.wait_for_row(21, std::string(34, ' ') + " *------------------------------*"))
            << e.session.screen_text();
        EXPECT_EQ(e.session.row(2), left_part("first", 5) + "   Command name =>");
        EXPECT_EQ(e.session.row(3), left_part("second", 6) + " *------------------------------*");
        EXPECT_EQ(e.session.row(4), left_part("third", 5) + " | (F1): コマンドモード(ESC)    |");
        EXPECT_EQ(e.session.row(7), left_part("漢字", 4) + " | q : 強制終了                 |");
        EXPECT_EQ(e.session.row(9), std::string(34, ' ') + " | r : ファイル読み込み　 　　  |");
        EXPECT_EQ(e.session.row(20), std::string(34, ' ') + " | p : 行挿入（記憶行取り出し） |");
        EXPECT_EQ(e.session.row(22), "");
        // The reply is typed on the prompt's last character.
        EXPECT_EQ(e.session.cursor().row, 2);
        EXPECT_EQ(e.session.cursor().column, 35 + 18);
        e.session.press("Enter"); // an empty reply does nothing
        ASSERT_TRUE(e.session.wait_for_row(3, "second")) << e.session.screen_text();
        EXPECT_TRUE(e.session.wait_for_text("X0 Y0 NOVI")) << e.session.screen_text();
        EXPECT_EQ(e.truth("first\nsecond\nthird\nfourth\nfifth\n漢字\n"), "")
            << "nothing of the panel stays";
    }
}

TEST(commands_e2e, w_writes_the_tv_form_and_upper_case_w_the_lines_as_stored) {
    // Stored lines and their TV form (an odd number of bytes before CR LF).
    const std::string stored = "abc\r\nab\r\nabc \r\na \r\nab  \r\n\r\n日本語\r\n日本語x\r\n";
    const std::string tv = "abc\r\nab \r\nabc\r\na\r\nab \r\n \r\n日本語 \r\n日本語x\r\n";
    editing_session e(stored);
    ASSERT_TRUE(e.session.wait_for_row(9, "日本語x")) << e.session.screen_text();

    e.command("w"); // no name: asked for, and "!" means the file's own name
    ASSERT_TRUE(e.session.wait_for_row(2, "write_file DISK file name =>"))
        << e.session.screen_text();
    EXPECT_EQ(e.session.cursor().column, 30);
    e.session.type("!");
    e.session.press("Enter");
    EXPECT_TRUE(e.file_becomes("notes.txt", to_sjis(tv))) << from_sjis(*e.dir.read("notes.txt"));
    EXPECT_EQ(e.dir.read("notes.txt.bak"), to_sjis(stored));
    // What was written stays said on the prompt row until the next key.
    ASSERT_TRUE(e.session.wait_for_row(2, " Zeb File notes.txt written(TV): 8 lines"))
        << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_quiet());
    EXPECT_EQ(e.session.row(2), " Zeb File notes.txt written(TV): 8 lines");
    EXPECT_EQ(e.session.row(3), "ab");
    e.session.press("Down");
    ASSERT_TRUE(e.session.wait_for_row(2, "abc")) << e.session.screen_text();
    EXPECT_EQ(e.truth(stored), "");

    e.command("W plain.txt");
    EXPECT_TRUE(e.file_becomes("plain.txt", to_sjis(stored)));
    ASSERT_TRUE(e.session.wait_for_row(2, " Zeb File plain.txt written: 8 lines"))
        << e.session.screen_text();

    // The mode stays for the write-and-quit command.
    e.command("e");
    EXPECT_EQ(e.session.wait_exit(), 0);
    EXPECT_EQ(e.dir.read("notes.txt"), to_sjis(stored));
}

TEST(commands_e2e, two_saves_keep_the_first_backup_and_put_the_second_in_the_working_directory) {
    editing_session e("v0\r\n", {}, "sub/notes");
    ASSERT_TRUE(e.session.wait_for_row(2, "v0")) << e.session.screen_text();
    const std::vector<std::string> saved = {"1v0\r\n", "12v0\r\n", "123v0\r\n"};
    for (std::size_t i = 0; i < saved.size(); ++i) {
        e.session.type(std::to_string(i + 1));
        e.command("W!"); // as stored, to the file's own name
        if (i == 2) {    // both names taken: said, and asked about
            ASSERT_TRUE(e.status("sub/notes: no backup can be made: both backup names are taken"))
                << e.session.screen_text();
            ASSERT_TRUE(e.status("write it anyway? y/[n]")) << e.session.screen_text();
            EXPECT_EQ(e.dir.read("sub/notes"), saved[1]);
            e.session.type("y");
            e.session.press("Enter");
        }
        ASSERT_TRUE(e.file_becomes("sub/notes", saved[i])) << "save " << i + 1;
    }
    // First save: the old file became NAME.bak. Second: NAME.bak was taken, so
    // the old file went to ZEB_EDIT.BAK here. Third: both taken, no backup.
    EXPECT_EQ(e.dir.read("sub/notes.bak"), "v0\r\n");
    EXPECT_EQ(e.dir.read("ZEB_EDIT.BAK"), "1v0\r\n");
    EXPECT_EQ(e.dir.read("sub/ZEB_EDIT.BAK"), std::nullopt);
}

struct ending_case {
    const char* name;
    std::vector<std::string> replies; // the command line, then any prompt's reply
    int status;                       // -1: the editor goes on
    bool screen_cleared;
    bool written;
};

TEST(commands_e2e, the_ways_to_end) {
    const std::string original = "abc\r\n";
    const ending_case cases[] = {
        {"Z writes and clears", {"Z"}, 1, true, true},
        {"e writes and leaves the screen", {"e"}, 0, false, true},
        {"q confirmed", {"q", "y"}, 0, false, false},
        {"qy at once", {"qy"}, 0, false, false},
        {"q refused", {"q", "n"}, -1, false, false},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.name);
        editing_session e(original);
        ASSERT_TRUE(e.session.wait_for_row(2, "abc")) << e.session.screen_text();
        e.session.type("x"); // now "xabc", written as "xabc " in TV form
        ASSERT_TRUE(e.session.wait_for_row(2, "xabc"));
        e.command(c.replies[0]);
        if (c.replies.size() > 1) {
            ASSERT_TRUE(e.session.wait_for_row(1, "quit y/[n]")) << e.session.screen_text();
            e.session.type(c.replies[1]);
            e.session.press("Enter");
        }
        if (c.status < 0) {
            ASSERT_TRUE(e.session.wait_for_text("X1 Y0 NOVI")) << e.session.screen_text();
            EXPECT_EQ(e.session.row(2), "xabc");
            EXPECT_TRUE(e.session.running());
        } else {
            EXPECT_EQ(e.session.wait_exit(), c.status) << e.session.screen_text();
            bool blank = true;
            for (int r = 1; r <= e.session.rows(); ++r) blank = blank && e.session.row(r).empty();
            EXPECT_EQ(blank, c.screen_cleared) << e.session.screen_text();
            if (!c.screen_cleared) {
                EXPECT_EQ(e.session.row(2).substr(0, 5), "xabc ") << "the screen as it was";
            }
        }
        if (c.replies[0] == "qy") {
            EXPECT_EQ(e.session.output().find("quit y/[n]"), std::string::npos);
        }
        EXPECT_EQ(e.dir.read("notes.txt"), c.written ? "xabc \r\n" : original);
    }
}

struct jump_case {
    const char* key;
    const char* status; // the Y value shown
    const char* top;    // first text row
    const char* bottom; // last text row
};

TEST(commands_e2e, page_keys_home_and_end_jump_and_place_the_window) {
    // 60 lines, 23 text rows: a jump to line n below 23 shows line 0 at the
    // top, one above 37 shows line 59 at the bottom, others keep the row.
    editing_session e(numbered_lines(60));
    ASSERT_TRUE(e.session.wait_for_row(24, "line 22")) << e.session.screen_text();
    const jump_case cases[] = {
        {"PgDn", "Y11 ", "line 0", "line 22"},        {"PgDn", "Y22 ", "line 0", "line 22"},
        {"PgDn", "Y33 ", "line 11", "line 33"},       {"PgDn", "Y44 ", "line 37", "line 59"},
        {"PgDn", "Y55 ", "line 37", "line 59"},       {"PgDn", "Y59 ", "line 37", "line 59"},
        {"PgUp", "Y48 ", "line 37", "line 59"},       {"Shift+PgUp", "Y26 ", "line 15", "line 37"},
        {"Home", "Y0 ", "line 0", "line 22"},         {"End", "Y59 ", "line 37", "line 59"},
        {"Shift+PgUp", "Y37 ", "line 15", "line 37"}, {"Shift+PgUp", "Y15 ", "line 0", "line 22"},
        {"Shift+PgDn", "Y37 ", "line 22", "line 44"},
    };
    for (const jump_case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " to " + c.status);
        e.session.press(c.key);
        ASSERT_TRUE(e.session.wait_for_text(std::string("X0 ") + c.status))
            << e.session.screen_text();
        ASSERT_TRUE(e.session.wait_for_row(2, c.top)) << e.session.screen_text();
        EXPECT_EQ(e.session.row(24), c.bottom);
        EXPECT_EQ(e.session.row(25), "");
        EXPECT_EQ(e.truth(numbered_lines(60)), "");
    }
}

TEST(commands_e2e, s_runs_a_shell_command_or_an_interactive_shell_and_comes_back) {
    session_options options;
    options.env["SHELL"] = "/bin/sh";
    options.env["PS1"] = "zeb-shell> ";
    editing_session e("漢字の行\r\n", options);
    ASSERT_TRUE(e.session.wait_for_row(2, "漢字の行")) << e.session.screen_text();

    e.command("s echo hi > out.txt");
    EXPECT_TRUE(e.file_becomes("out.txt", "hi\n"));
    EXPECT_TRUE(e.session.wait_for_row(2, "漢字の行")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_text("FILE=notes.txt X0 Y0")) << e.session.screen_text();

    e.command("s");
    ASSERT_TRUE(e.session.wait_for_text("zeb-shell>")) << e.session.screen_text();
    EXPECT_EQ(e.session.screen_text().find("漢字の行"), std::string::npos) << "screen cleared";
    e.session.type("echo shell-$((6*7))");
    e.session.press("Enter");
    ASSERT_TRUE(e.session.wait_for_text("shell-42")) << e.session.screen_text();
    e.session.type("exit");
    e.session.press("Enter");
    EXPECT_TRUE(e.session.wait_for_row(2, "漢字の行")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_text("FILE=notes.txt X0 Y0")) << e.session.screen_text();
    EXPECT_TRUE(e.session.running());
}

namespace {

// A small tmpfs mounted on a directory for the life of the object.
struct small_file_system {
    explicit small_file_system(const std::string& where, const char* size) : path(where) {
        ::mkdir(path.c_str(), 0755);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted = true;
        else
            error = std::strerror(errno);
    }
    ~small_file_system() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    bool mounted = false;
    std::string error;
};

} // namespace

TEST(commands_e2e, a_save_into_a_full_file_system_keeps_the_old_file_and_does_not_quit) {
    temp_dir dir;
    small_file_system full(dir.path("fs"), "16k");
    if (!full.mounted) GTEST_SKIP() << "cannot mount a tmpfs to fill (needs root): " << full.error;
    const std::string old_text = to_sjis("古い内容\r\n");
    dir.write("fs/notes.txt", old_text);
    // 600 lines of 70 bytes do not fit in 16 KiB.
    std::string big;
    for (int i = 0; i < 600; ++i) big += std::string(66, 'a' + i % 26) + "\r\n";
    dir.write("big.txt", big);

    session_options options;
    options.directory = dir.path();
    options.args = {"fs/notes.txt"};
    terminal_session s(options);
    ASSERT_TRUE(s.wait_for_row(2, "古い内容")) << s.screen_text();
    s.press("Esc");
    ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
    s.type("r big.txt");
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_row(3, std::string(66, 'a'))) << s.screen_text();
    s.press("Esc");
    ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
    s.type("e");
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("fs/notes.txt: No space left on device")) << s.screen_text();
    EXPECT_EQ(dir.read("fs/notes.txt"), old_text);
    s.press("Enter"); // the reply the message waits for
    ASSERT_TRUE(s.wait_for_row(2, "古い内容")) << s.screen_text();
    EXPECT_EQ(s.row(4), std::string(66, 'b'));
    EXPECT_TRUE(s.running());
    EXPECT_EQ(dir.read("fs/notes.txt"), old_text);
    EXPECT_EQ(dir.read("fs/notes.txt.bak"), std::nullopt);
    EXPECT_EQ(dir.read("ZEB_EDIT.BAK"), std::nullopt);
    s.press("Shift+F10");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace zeb::test
