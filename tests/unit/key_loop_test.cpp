/*
 * Feeds scripted keys to the editor's key loop and compares the text, cursor, screen and bell
 * count with what the keys should have done. Most tests load their lines, set the cursor or mode
 * if needed, hand a list of keys to run() and then read the shared edit, settings, store and
 * screen. That state carries over from one run() to the next inside a test, so later expectations
 * build on where the earlier keys left the cursor. Where run()'s result is checked, it is the
 * number of passes the keys ended. The test of a real SIGTERM calls key_loop() itself in a child
 * process, since the program has to end there.
 */
#include "files/emergency_save.h"
#include "key_loop.h"
#include "key_loop_editor.h"
#include "machine/machine_driver.h"

#include "buffer/editing.h"
#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"
#include "scripted_driver.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zeb::test {

class key_loop_test : public key_loop_editor {
  protected:
    static std::vector<scripted_key> join(std::vector<scripted_key> a,
                                          const std::vector<scripted_key>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

using keys::ctrl_home, keys::del, keys::down, keys::end, keys::f1, keys::f2, keys::home,
    keys::insert, keys::left, keys::page_down, keys::right, keys::up;

TEST_F(key_loop_test, typing_inserts_bytes_and_moves_the_cursor) {
    load_lines({"ab"});
    run(typed("x\x88\x9fy")); // x, one kanji, y
    EXPECT_EQ(lines(), (std::vector<std::string>{"x\x88\x9fyab"}));
    // The column counts bytes, not characters: 1 for x, 2 for the kanji and 1 for y make 4.
    EXPECT_EQ(edit.cursor_col, 4);
    EXPECT_TRUE(store_is_consistent());
    // Screen row 2 shows the first text line while the window is at the top, so the echo is
    // checked apart from the stored text.
    EXPECT_EQ(screen.row_trimmed(2), "x\x88\x9fyab");
    EXPECT_EQ(scripted_restores(), 1) << "Shift-F10 restores the driver once";
}

TEST_F(key_loop_test, enter_splits_the_line_and_ends_the_pass) {
    load_lines({"abc", "next"});
    edit.cursor_col = 10; // past the end: clamped to the '\n'
    int passes = run({{keys::enter}});
    EXPECT_EQ(passes, 1);
    // Column 10 is taken as 3, the end of "abc", so the split leaves that line whole and opens an
    // empty one after it.
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "", "next"}));
    EXPECT_EQ(edit.current_line, 1);
    EXPECT_EQ(edit.cursor_col, 0);
}

TEST_F(key_loop_test, arrows_move_one_step_or_sixteen_with_shift) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back("line" + std::to_string(i));
    load_lines(texts);
    run({{down, true}, {down}});
    EXPECT_EQ(edit.current_line, 17);
    // Three fast steps ask for 17 + 48 = 65, which is beyond the last line, 39.
    run({{down, true}, {down, true}, {down, true}});
    EXPECT_EQ(edit.current_line, 39) << "stops at the last line";
    EXPECT_EQ(edit.window_row, settings.text_rows - 1);
    // Here nothing is clamped: 39 - 16 = 23.
    run({{up, true}});
    EXPECT_EQ(edit.current_line, 23);
    run({{right, true}});
    EXPECT_EQ(edit.current_line, 25) << "16 steps right wrap across short lines";
    EXPECT_EQ(edit.cursor_col, 2);
    run({{left}, {left}, {left}});
    EXPECT_EQ(edit.current_line, 24) << "left wraps to the line end above";
    EXPECT_EQ(edit.cursor_col, 6);
}

TEST_F(key_loop_test, vi_mode_moves_with_hjkl_and_runs_lower_case_letters) {
    load_lines({"abcdef", "second", "third", "4", "5", "6", "7", "8", "9", "10", "11"});
    // F2 turns VI mode on. Two l's reach column 2, where x deletes the c; j goes down to column 2
    // of "second" and h back to column 1. There A and 1 have no command and go in as text,
    // although a is not typed in lower case to test the other way.
    run({{f2}, {'l'}, {'l'}, {'x'}, {'j'}, {'h'}, {'A'}, {'1'}});
    EXPECT_STREQ(settings.mode_word, "VI");
    EXPECT_EQ(lines()[0], "abdef") << "x deletes the character under the cursor";
    EXPECT_EQ(lines()[1], "sA1econd") << "upper case and digits are text";
    run({{'j', true}});
    EXPECT_EQ(edit.current_line, 10) << "fast j moves 9";
    run({{'d'}});
    EXPECT_EQ(store.line_count, 10);
    run({{f2}});
    EXPECT_STREQ(settings.mode_word, "NOVI");
}

TEST_F(key_loop_test, vi_mode_q_asks_before_quitting) {
    load_lines({"text"});
    // The reply must be queued before the keys run, because the loop asks its question while it
    // handles the q.
    reply("n");
    run({{f2}, {'q'}});
    EXPECT_EQ(prompts(), (std::vector<std::string>{"quit y/[n]"}));
}

TEST_F(key_loop_test, ctrl_home_jumps_to_the_last_line_outside_vi_mode) {
    load_lines({"a", "b", "c"});
    run({{ctrl_home}});
    EXPECT_EQ(edit.current_line, 2);
    // Home has to move the cursor away first. Ctrl-Home left it on the last line, so End would
    // pass its check without moving at all.
    run({{home}});
    EXPECT_EQ(edit.current_line, 0);
    run({{end}});
    EXPECT_EQ(edit.current_line, 2);
}

TEST_F(key_loop_test, tab_inserts_four_spaces_and_ins_one_under_the_cursor) {
    load_lines({"ab"});
    edit.cursor_col = 1;
    run({{keys::tab}});
    EXPECT_EQ(lines()[0], "a    b");
    // Tab moves the cursor behind its four spaces, 1 + 4 = 5, while the plain Ins below puts its
    // space under the cursor and leaves the column at 5.
    EXPECT_EQ(edit.cursor_col, 5);
    run({{insert}});
    EXPECT_EQ(lines()[0], "a     b");
    EXPECT_EQ(edit.cursor_col, 5);
    run({{insert, true}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"a     b", ""})) << "shift+Ins opens a line";
}

TEST_F(key_loop_test, backspace_and_del) {
    load_lines({"abc", "", "next"});
    run({{keys::backspace}});
    EXPECT_EQ(lines()[0], "bc") << "at column 0 the character under the cursor goes";
    // Column 2 is the end of "bc". Away from column 0, Backspace takes the character before the
    // cursor, here the c.
    edit.cursor_col = 2;
    run({{keys::backspace}});
    EXPECT_EQ(lines()[0], "b");
    go_to_line(1);
    int passes = run({{keys::backspace}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"b", "next"})) << "an empty line joins the next";
    // Joining lines ends the pass, as splitting one with Enter does.
    EXPECT_EQ(passes, 1);
    go_to_line(0);
    run({{del}});
    EXPECT_EQ(lines()[0], "");
    run({{del, true}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"next"})) << "shift+Del deletes the line";
}

TEST_F(key_loop_test, control_characters_repaint_and_unbound_special_keys_insert_their_low_byte) {
    load_lines({"abc"});
    // Text that does not belong to any line is put on the screen, so that only a real repaint can
    // make it vanish.
    screen.move_to(1, 5);
    screen.write("stray");
    run({{0x0C}});
    EXPECT_EQ(screen.row_trimmed(5), "") << "the repaint cleared the screen";
    EXPECT_EQ(lines()[0], "abc");
    // The low bytes are 0x73, which is the letter s, and 0xA0. Neither opens a double-byte pair,
    // so both are stored as single bytes.
    run({{0xFF73}, {0xFFA0}}); // Ctrl-Left, and a scan code whose byte is no first byte
    // The literal is cut in two because a, b and c are hex digits: written in one piece they would
    // become part of the \xA0 escape.
    EXPECT_EQ(lines()[0], "s\xA0"
                          "abc");
    EXPECT_EQ(bell.bells, 0);
}

TEST_F(key_loop_test, an_unbound_special_key_whose_low_byte_is_a_first_byte_is_refused) {
    // F11, Ctrl-Up, Ctrl-Del, Alt-Up: 0x85, 0x8D, 0x93 and 0x98 open a pair.
    for (std::uint16_t key : {0xFF85, 0xFF8D, 0xFF93, 0xFF98}) {
        SCOPED_TRACE(key);
        load_lines({"line0"});
        // The bell count runs on across the loop, so it is set back for every key.
        bell.bells = 0;
        // The l is 0x6C, which can be the second byte of a pair. If the refused key's low byte
        // were kept as a first byte, the l would be swallowed by it.
        run({{key}, {'l'}});
        EXPECT_EQ(lines()[0], "lline0") << "the next key is a letter of its own";
        EXPECT_EQ(edit.cursor_col, 1);
        EXPECT_EQ(bell.bells, 1);
    }
}

TEST_F(key_loop_test, the_byte_ff_ends_the_pass) {
    load_lines({"abc"});
    // Each of the two keys ends a pass of its own, and neither leaves a byte in the text.
    EXPECT_EQ(run({{keys::byte_ff}, {keys::byte_ff}}), 2);
    EXPECT_EQ(lines()[0], "abc");
}

TEST_F(key_loop_test, f1_with_an_empty_reply_returns_to_editing_with_a_repaint) {
    load_lines({"abc"});
    reply("");
    // The count of 1 shows that F1 ended the pass; the text row is then checked because the screen
    // must show the line again.
    EXPECT_EQ(run({{f1}}), 1);
    EXPECT_EQ(screen.row_trimmed(2), "abc");
}

TEST_F(key_loop_test, page_down_jumps_eleven_lines) {
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) texts.push_back(std::to_string(i));
    load_lines(texts);
    run({{page_down}});
    EXPECT_EQ(edit.current_line, 11);
    // With Shift the jump doubles: 11 + 22 = 33.
    run({{page_down, true}});
    EXPECT_EQ(edit.current_line, 33);
}

TEST_F(key_loop_test, a_double_byte_character_is_one_key_in_both_modes) {
    // These lengths sit on either side of the limit of 78 bytes in a line: 76 + 2 just fits, 77 +
    // 2 does not.
    const std::string a77(77, 'a'), a76(76, 'a');
    // One row gives the mode, the line and column to start from, the keys, and the text, column
    // and number of bells they must lead to. The VI rows use pairs whose second byte is also a
    // command letter: 0x64 is d, 0x77 is w and 0x6C is l. Such a byte must complete its character
    // and not run the command.
    struct row {
        const char* what;
        bool vi;
        std::string line;
        int col;
        std::vector<scripted_key> keys;
        std::vector<std::string> expected;
        int col_after, bells;
    } rows[] = {
        {"VI: 硬 does not delete the line",
         true,
         "abc",
         0,
         typed("\x8d\x64"),
         {"\x8d\x64"
          "abc",
          "next"},
         2,
         0},
        {"VI: 学 does not write, 人 does not move",
         true,
         "abc",
         3,
         typed("\x8a\x77\x90\x6c"),
         {"abc\x8a\x77\x90\x6c", "next"},
         7,
         0},
        {"a first byte after a first byte is a pair",
         false,
         "",
         0,
         typed("\x88\x88"),
         {"\x88\x88", "next"},
         2,
         0},
        {"a first byte and Enter: the bell, then Enter",
         false,
         "abc",
         1,
         {{0x88}, {keys::enter}},
         {"a", "bc", "next"},
         0,
         1},
        {"a first byte and a special key: the bell, then the key",
         true,
         "abc",
         0,
         {{0x88}, {right}},
         {"abc", "next"},
         1,
         1},
        {"a first byte and a digit: the bell, then the digit",
         true,
         "abc",
         0,
         typed("\x88"
               "0"),
         {"0abc", "next"},
         1,
         1},
        {"a pair that does not fit is refused whole",
         false,
         a77,
         77,
         typed("\x8a\xbf"),
         {a77, "next"},
         77,
         1},
        {"a pair that fits exactly",
         false,
         a76,
         76,
         typed("\x8a\xbf"),
         {a76 + "\x8a\xbf", "next"},
         78,
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The second line reveals keys that act beyond the first, such as a d taken as a command
        // or an Enter that splits.
        load_lines({r.line, "next"});
        edit.cursor_col = static_cast<std::int16_t>(r.col);
        // The mode is written directly because F2 only toggles it, and the result would then
        // depend on the row before.
        std::strcpy(settings.mode_word, r.vi ? "VI" : "NOVI");
        bell.bells = 0;
        run(r.keys);
        EXPECT_EQ(lines(), r.expected);
        EXPECT_EQ(edit.cursor_col, r.col_after);
        EXPECT_EQ(bell.bells, r.bells);
        EXPECT_TRUE(store_is_consistent());
    }
}

TEST_F(key_loop_test, typing_tab_and_ins_into_a_full_line_ring_the_bell_and_change_nothing) {
    // The line is 72 + 6 = 78 bytes, exactly full. Its distinct tail would show if an insertion at
    // the front pushed bytes off the end.
    const std::string full = std::string(72, 'x') + "TAIL77";
    // With 75 of the 78 bytes used, three are free: a tab's four spaces must be refused as a
    // whole, not cut to three. In the last row below, Ins, A and B use up the three, and C rings
    // the bell.
    const std::string room3(75, 'x');
    struct row {
        std::string line;
        int col;
        std::vector<scripted_key> keys;
        std::string expected;
        int col_after, bells;
    } rows[] = {
        {full, 0, {{'A'}, {'B'}, {keys::tab}, {insert}}, full, 0, 4},
        {full, 78, typed("zz"), full, 78, 2},
        {full, 90, {{'z'}, {keys::tab}}, full, 90, 2}, // a column past the end stays too
        {room3, 0, {{keys::tab}}, room3, 0, 1},        // four spaces do not fit into three
        {room3, 0, {{insert}, {'A'}, {'B'}, {'C'}}, "AB " + room3, 2, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        load_lines({r.line});
        edit.cursor_col = static_cast<std::int16_t>(r.col);
        bell.bells = 0;
        run(r.keys);
        EXPECT_EQ(lines()[0], r.expected);
        // The echo is compared as well as the store, since a refused key must not leave its
        // character on the screen.
        EXPECT_EQ(screen.row_trimmed(2), r.expected) << "nothing echoed";
        EXPECT_EQ(edit.cursor_col, r.col_after);
        EXPECT_EQ(bell.bells, r.bells);
    }
}

// An edit the store refuses is told by the key loop once the store is whole
// again: the message, one reply to acknowledge it, and the text unchanged.
TEST_F(key_loop_test, enter_and_del_without_memory_show_the_message_and_wait_once) {
    // Both keys need memory here: Enter for the new line, and Del because at column 3 it would
    // join "def" to "abc".
    for (std::uint16_t key : {keys::enter, del}) {
        SCOPED_TRACE(key);
        // The previous round left the budget at zero, so it has to be restored before lines can be
        // loaded again.
        heap_set_budget(default_heap_budget);
        load_lines({"abc", "def"});
        edit.cursor_col = 3;
        // The budget is cut only after loading, so that the refusal falls on the key under test.
        heap_set_budget(0);
        replies.clear();
        reply("");
        // A second reply is queued as a marker. If the message waited twice, this one would be
        // gone and the size check below would find 0 instead of 1.
        reply("not read");
        // Called for its effect: it discards the prompts noted so far, so that the check after the
        // key sees just the new one.
        prompts();
        run({{key}});
        EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "def"}));
        EXPECT_EQ(prompts(), (std::vector<std::string>{"abNo more memory / malloc failed. ok?"}))
            << "at column 3 of the first text row";
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_TRUE(store_is_consistent());
    }
}

// The driver of the ending test: Del, with a SIGTERM that arrives as it is
// delivered, so that the ending waits while the key is handled; then keys
// that end the editor without a save.
std::int16_t del_as_sigterm_arrives() {
    // The flag lasts as long as the process. The first call delivers the signal and Del, and every
    // later one returns Shift-F10, so the loop still stops if the signal does not end it.
    static bool delivered = false;
    if (delivered) return static_cast<std::int16_t>(keys::shift_f10);
    delivered = true;
    // raise() returns after the handler has run, so the signal is already noted when the loop
    // receives Del.
    std::raise(SIGTERM);
    return static_cast<std::int16_t>(keys::del);
}
std::int16_t nothing_held() {
    return 0;
}

// Del at the end of "abc" joins "def" on, but no record is left for the
// group of the line that leaves, and a SIGTERM is waiting. The emergency
// save must keep the text as it stands between two edits: the three lines,
// never the joined line beside the line it absorbed.
TEST_F(key_loop_test, an_ending_at_a_join_without_memory_saves_the_text_between_two_edits) {
    // Made in the parent, so that the saved file can still be read after the child has ended.
    scratch_dir dir;
    // The editor is to end for real, which would take the test program with it, so it runs in a
    // child and reports through its exit status.
    int status = in_child([this] {
        taken_terminal terminal; // the signal handlers
        int input[2], bells[2];
        if (pipe(input) != 0 || pipe(bells) != 0) return 4;
        terminal_keyboard keys(input[0], bells[1], "xterm");
        install_keyboard(&keys);
        set_char_source(nullptr);  // replies from the keyboard itself
        set_exit_handler(nullptr); // end for real
        note_ending_signals(true);
        load_lines({"abc", "def", "ghi"});
        // The emergency save takes its name from here: "abc" becomes "abc.save".
        std::strcpy(settings.file_name, "abc");
        prepare_emergency_save();
        insert_char('x'); // changed and changed back: there is something to save
        delete_chars(1);
        // Column 3 is the end of "abc", the place where Del joins the next line on instead of
        // deleting a character.
        edit.cursor_col = 3;
        // This comes last because loading and the two edits above need a working store; from here
        // the join cannot get its record.
        heap_set_budget(0);
        // Two slots share the same function and so the same flag: whichever the loop calls first
        // delivers Del, and the signal is raised just once.
        driver = {nothing_held, del_as_sigterm_arrives, del_as_sigterm_arrives,
                  nothing_held, nothing_held,           nothing_held,
                  nothing_held};
        // A return value of 0 means that a pass ended and the loop is to be entered again. The
        // signal should end the child inside this loop, so the return below it is the failure
        // case.
        while (key_loop() == 0) {
        }
        return 5;
    });
    EXPECT_EQ(status, 128 + SIGTERM) << "4: no pipe, 5: the editor did not end";
    // Each line is saved with CR and LF. A save taken in the middle of the join would show
    // "abcdef" followed by "def" again.
    EXPECT_EQ(file_bytes("abc.save"), "abc\r\ndef\r\nghi\r\n");
}

#ifdef ZEB_CHECK_STORE
// The sanitizer build checks the store after every key: a key that leaves it
// broken stops the program, naming the rule.
TEST_F(key_loop_test, a_broken_store_stops_the_checked_build_at_the_next_key) {
    load_lines({"ab", "cd"});
    // The count is falsified by hand, 3 for two loaded lines. Typing x does not add or remove a
    // line, so the mismatch is still there when the check follows the key.
    store.line_count = 3;
    EXPECT_DEATH(run(typed("x")), "line store is broken after a key: line_count 3 but 2 lines");
}
#endif

} // namespace zeb::test
