/*
 * Passes command texts to run_command and checks what they leave in the line store, the cursor,
 * the settings, the files and the recorded screen. A test loads lines, queues with reply() the
 * answers a prompt will get, then calls run() for a command that must return or ends() for one
 * that may quit. Quitting arrives as a process_ended exception, which ends() turns into true.
 * Steps within a test share this state, so many build on the one before, and a reply has to be
 * queued ahead of the command that asks for it.
 */
#include "commands/commands.h"

#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "platform/process.h"
#include "scratch_dir.h"
#include "scripted_driver.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <cstring>
#include <string>

namespace zeb::test {

class commands_test : public test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        install_scripted_driver({});
        install_keyboard(&bell);
    }
    void TearDown() override {
        // The installed keyboard points into this fixture, so it is taken out before the fixture
        // is destroyed; otherwise a dangling pointer would stay behind.
        install_keyboard(nullptr);
        test_editor::TearDown();
    }
    bell_counter bell;
    // Run one command text; true when it ended the editor.
    bool ends(const char* text, int* result = nullptr) {
        // The command runs on this copy, not on the caller's literal. The text and its NUL must
        // fit in 256 bytes; the longest here, "W " and a 70-byte name, takes 73.
        std::strcpy(buffer, text);
        try {
            int r = run_command(buffer);
            if (result) *result = r;
        } catch (const process_ended& ended) {
            EXPECT_EQ(ended.status, 0);
            return true;
        }
        return false;
    }
    int run(const char* text) {
        // Stays -1 when the command ends the editor, since the exception skips the assignment in
        // ends().
        int result = -1;
        EXPECT_FALSE(ends(text, &result)) << text;
        return result;
    }
    // A line's text carries its number, counted from 0: n = 3 gives line0, line1 and line2.
    void numbered_file(int n) {
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) texts.push_back("line" + std::to_string(i));
        load_lines(texts);
    }
    char buffer[256];
};

TEST_F(commands_test, empty_reply_at_the_prompt_does_nothing_and_shows_the_panel) {
    load_lines({"abc"});
    reply("");
    screen.windows_cleared = 0;
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(screen.windows_cleared, 0) << "no repaint";
    // The panel starts at column 34 and is 34 bytes wide, so the next check cuts out columns 34 to
    // 67.
    EXPECT_EQ(screen.row_trimmed(2).substr(34), "   Command name =>");
    EXPECT_EQ(screen.row_bytes(3).substr(34, 34), " *------------------------------* ");
}

TEST_F(commands_test, the_command_prompt_keeps_63_bytes_of_a_reply) {
    load_lines({"abc"});
    // The reply is 71 bytes with its slash; the 63 that are kept are the slash and 62 of the x's.
    reply("/" + std::string(70, 'x'));
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(std::string(settings.last_search), "/" + std::string(62, 'x'));
}

TEST_F(commands_test, help_panel_lines_are_34_bytes_of_cp932) {
    for (int i = 0; i < 19; ++i) EXPECT_EQ(std::strlen(help_panel_line(i)), 34u) << i;
    EXPECT_STREQ(help_panel_line(4), " | q : \x8b\xad\x90\xa7\x8f\x49\x97\xb9                 | ");
}

TEST_F(commands_test, quit_asks_unless_confirmed_in_the_text) {
    load_lines({"abc"});
    EXPECT_TRUE(ends("qy"));
    EXPECT_TRUE(ends("QY"));
    reply("n");
    EXPECT_FALSE(ends("qn")) << "qn asks, and n does not quit";
    // One prompt after three quits: qy and QY ended the editor without asking.
    EXPECT_EQ(prompts(), (std::vector<std::string>{"quit y/[n]"}));
    reply("yes");
    EXPECT_TRUE(ends("q"));
    reply("");
    EXPECT_FALSE(ends("Q"));
}

TEST_F(commands_test, jump_rules) {
    struct row {
        int lines, from;
        const char* text;
        int line, window_row;
    } rows[] = {
        {100, 50, "J0", 0, 0},
        {100, 50, "J$", 99, 22},
        {100, 99, "J+11", 99, 22},
        {100, 10, "J-100", 0, 0},
        {100, 10, "J+5", 15, 15},
        {100, 10, "J +5", 5, 5},
        {10, 0, "J+22", 9, 9},
        {100, 50, "j60", 60, 22},
        {100, 50, ":30", 30, 22},
        {100, 50, "J+x", 50, 22},
        {100, 50, "Jx", 50, 22},
        {100, 30, "J-11", 19, 19},
        {100, 50, "J-99999999999999999999", 0, 0},
        {100, 50, "J99999999999999999999", 99, 22},
    };
    for (const row& r : rows) {
        numbered_file(r.lines);
        go_to_line(r.from);
        EXPECT_EQ(run(r.text), 0);
        EXPECT_EQ(edit.current_line, r.line) << r.text;
        EXPECT_EQ(edit.window_row, r.window_row) << r.text;
        EXPECT_TRUE(store_is_consistent()) << r.text;
    }
}

TEST_F(commands_test, jump_without_argument_asks_for_the_line) {
    numbered_file(30);
    reply("12");
    run("j");
    EXPECT_EQ(edit.current_line, 12);
    reply("");
    run("j");
    EXPECT_EQ(edit.current_line, 12) << "an empty reply goes nowhere";
}

TEST_F(commands_test, searches_remember_the_command_and_repeat) {
    load_lines({"abc x abc", "none", "abc"});
    run("/abc");
    EXPECT_STREQ(settings.last_search, "/abc");
    // The match under the cursor at column 0 is passed over; the search begins beyond it.
    EXPECT_EQ(edit.cursor_col, 6);
    run("!");
    EXPECT_EQ(edit.current_line, 2);
    run("?abc");
    EXPECT_EQ(edit.current_line, 0);
    EXPECT_EQ(edit.cursor_col, 0);
    reply("");
    run("/");
    EXPECT_STREQ(settings.last_search, "/");
    EXPECT_EQ(bell.bells, 0) << "found, or nothing to look for: no bell";
}

TEST_F(commands_test, a_search_that_finds_nothing_rings_the_bell_and_moves_nothing) {
    load_lines({"abc", "xyz"});
    // From here neither search wraps or looks behind itself: abc lies above the cursor, and xyz
    // begins on the cursor's own line, which a backward search does not count.
    go_to_line(1, 1);
    for (const char* text : {"/abc", "?xyz", "!"}) {
        SCOPED_TRACE(text);
        bell.bells = 0;
        run(text);
        EXPECT_EQ(bell.bells, 1);
        EXPECT_EQ(edit.current_line, 1);
        EXPECT_EQ(edit.cursor_col, 1);
    }
}

TEST_F(commands_test, repeat_before_any_search_only_repaints) {
    load_lines({"abc"});
    screen.windows_cleared = 0;
    run("!");
    EXPECT_EQ(screen.windows_cleared, 1);
    EXPECT_EQ(edit.current_line, 0);
}

TEST_F(commands_test, delete_characters_and_lines) {
    load_lines({"ab", "cd", "ef", "gh"});
    // Column 2 is just past the last byte of "ab", so there is no character to delete and the line
    // end goes instead.
    edit.cursor_col = 2;
    run("x");
    EXPECT_EQ(lines()[0], "abcd") << "x at a line end joins the next line";
    edit.cursor_col = 0;
    run("x3");
    EXPECT_EQ(lines()[0], "d");
    run("d2");
    EXPECT_EQ(lines(), (std::vector<std::string>{"gh"}));
    run("dx");
    EXPECT_EQ(lines(), (std::vector<std::string>{"gh"}))
        << "a count that is no number does nothing";
}

TEST_F(commands_test, put_from_the_rings) {
    load_lines({"one", "two", "three"});
    run("y2");
    reply("");
    run("p");
    // The two yanked lines go in below the first line: one, then one and two, then the old two and
    // three.
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "one", "two", "two", "three"}));
    reply("-1");
    run("p");
    EXPECT_EQ(store.line_count, 5);
    run("d");
    run("p3");
    // Five lines less the one d took; p3 adds nothing.
    EXPECT_EQ(store.line_count, 4) << "slot 3 is empty";
    reply("");
    run("a");
    EXPECT_EQ(store.line_count, 5) << "a puts the deleted line back";
}

TEST_F(commands_test, open_line_and_letters_that_do_nothing) {
    load_lines({"abc"});
    run("o");
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc", ""}));
    EXPECT_EQ(edit.current_line, 1);
    screen.windows_cleared = 0;
    EXPECT_EQ(run("z"), 0);
    EXPECT_EQ(run("b"), 0);
    EXPECT_EQ(screen.windows_cleared, 0);
}

TEST_F(commands_test, write_mode_follows_the_write_commands) {
    load_lines({"ab"});
    reply("");
    run("W");
    EXPECT_EQ(settings.write_mode, 1);
    reply("");
    run("w");
    EXPECT_EQ(settings.write_mode, 0);
}

TEST_F(commands_test, the_file_name_is_the_first_word_and_one_too_long_is_refused_not_cut) {
    // Key macros can pass command texts longer than the prompt allows.
    scratch_dir dir;
    load_lines({"text"});
    const std::string name(70, 'n');
    // The file bears the first 63 bytes of the name, so a command that cut the name would
    // overwrite or load it, and the checks below would show it.
    make_file(name.substr(0, 63), "old\r\n");
    run(("W " + name).c_str());
    EXPECT_EQ(file_bytes(name.substr(0, 63)), "old\r\n") << "no write under the cut name";
    EXPECT_EQ(directory_listing(), name.substr(0, 63));
    run(("r " + name).c_str());
    EXPECT_EQ(lines(), (std::vector<std::string>{"text"})) << "nor a read of it";
    make_file("a", "A\r\n");
    run("r  a b");
    EXPECT_EQ(lines(), (std::vector<std::string>{"text", "A"})) << "the first word is the name";
    // One message from W and one from r; the last command, with its short name, asks nothing.
    EXPECT_EQ(prompts(),
              std::vector<std::string>(2, "File name longer than 63 bytes; not used. Return"));
}

} // namespace zeb::test
