// Undo and redo through the key loop: the property over random texts and
// keys, what one step is, what stays as it was (the rings, the file), and
// the history's limits.
#include "buffer/history.h"

#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "files/read_file.h"
#include "key_loop_editor.h"
#include "machine/machine_driver.h"
#include "platform/heap.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "undo_property.h"

#include <cstring>
#include <string>
#include <vector>

namespace zeb::test {
namespace {

struct xorshift {
    std::uint64_t state;
    std::uint8_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

// A random text of Shift-JIS lines: letters, kanji, blanks, tabs, empty
// lines, some longer than a line holds.
std::string random_text(xorshift& next, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const int length = next() % 4 == 0 ? 0 : next() % 90;
        for (int k = 0; k < length; ++k) {
            const std::uint8_t b = next();
            if (b % 5 == 0) {
                text += static_cast<char>(0x88 + b % 0x18);
                text += static_cast<char>(0x40 + next() % 0x3F);
                ++k;
            } else {
                text += "abc \tXYZ"[b % 8];
            }
        }
        text += "\r\n";
    }
    return text;
}

class history_test : public key_loop_editor {
  protected:
    void TearDown() override {
        set_history_budget(history_budget);
        key_loop_editor::TearDown();
    }
    // Read a text as start-up reads the file named on the command line.
    void read_first(const std::string& bytes) {
        make_file("TEXT.TXT", bytes);
        init_line_store();
        edit = {-1, store.top_sentinel, 0, -1, 1, 0};
        ASSERT_EQ(read_file("TEXT.TXT"), 0);
    }
    scratch_dir dir;
};

TEST_F(history_test, every_step_undone_and_redone_over_random_texts_and_keys) {
    struct run_case {
        std::uint64_t seed;
        int lines;
        int keys;
    } cases[] = {
        {1, 0, 300},   {2, 1, 300},    {3, 5, 400},    {4, 30, 400},   {5, 12, 600},
        {6, 40, 1000}, {7, 3, 1000},   {8, 25, 200},   {9, 60, 800},   {10, 8, 800},
        {11, 2, 1500}, {12, 50, 1500}, {13, 15, 1200}, {14, 100, 500}, {15, 1, 50},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        xorshift next{c.seed * 0x9E3779B97F4A7C15ull};
        read_first(random_text(next, c.lines));
        const std::string broke = check_undo_property(property_keys(next, c.keys));
        EXPECT_EQ(broke, "");
    }
}

constexpr std::uint16_t ctrl_z = 0x001A, ctrl_y = 0x0019;

std::vector<scripted_key> operator+(std::vector<scripted_key> a,
                                    const std::vector<scripted_key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What one key (or one run of typing) makes one step of, and what makes
// none: the steps counted, then every step undone gives the text back.
TEST_F(history_test, one_step_is_what_one_key_or_one_run_of_typing_changed) {
    const std::vector<scripted_key> esc = {{keys::escape}};
    struct step_case {
        const char* what;
        std::vector<scripted_key> keys;
        std::vector<std::string> replies;
        int steps;
        std::vector<std::string> text; // after the keys
    } cases[] = {
        {"a typed word with a kanji and a Tab",
         typed("ab\x93\xfa\t"),
         {},
         1,
         {"ab\x93\xfa    one", "two"}},
        {"Backspace within the line corrects the word", typed("abx\bc"), {}, 1, {"abcone", "two"}},
        {"a move ends the run",
         typed("a") + std::vector<scripted_key>{{keys::right}} + typed("b"),
         {},
         2,
         {"aobne", "two"}},
        {"Enter, Del and Ins are steps of their own",
         typed("\r") + std::vector<scripted_key>{{keys::del}, {keys::insert}},
         {},
         3,
         {"", " ne", "two"}},
        {"Backspace at a line start is a step of its own",
         std::vector<scripted_key>{{keys::down}, {keys::backspace}, {keys::backspace}},
         {},
         2,
         {"one", "o"}},
        {"a command is one step", esc, {"x 4"}, 1, {"two"}},
        {"keys that change nothing make none",
         std::vector<scripted_key>{{keys::right}, {keys::down}} + esc + esc + esc,
         {"y 2", "/two", "x 0"},
         0,
         {"one", "two"}},
        {"a read is one step", esc, {"r MORE.TXT"}, 1, {"one", "more", "lines", "two"}},
        {"a read refused makes none", esc, {"r U8.TXT", "n"}, 0, {"one", "two"}},
        {"a macro run is one step",
         std::vector<scripted_key>{{keys::f3}},
         {},
         1,
         {"ne", "", "two"}},
    };
    make_file("MORE.TXT", "more\r\nlines\r\n");
    make_file("U8.TXT", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"); // 日本語 in UTF-8
    make_file("ZEB.KEY", ":F3\n\\o\n\\J 0\n\\x\n");
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        load_lines({"one", "two"});
        for (const std::string& line : c.replies) reply(line);
        run(c.keys);
        EXPECT_EQ(lines(), c.text);
        EXPECT_EQ(steps_to_undo(), c.steps);
        run(std::vector<scripted_key>(static_cast<std::size_t>(c.steps), {ctrl_z}));
        EXPECT_EQ(lines(), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(steps_to_redo(), c.steps);
    }
}

// The cursor comes back to where it stood before the step (a column past
// the line end too), the window placed as a jump places it; redo puts the
// cursor where the step left it.
TEST_F(history_test, undo_and_redo_put_the_cursor_back_and_place_the_window) {
    std::vector<std::string> text;
    for (int i = 0; i < 200; ++i) text.push_back("line " + std::to_string(i));
    load_lines(text);
    go_to_line(150, 9);
    reply("x 2"); // joins line 151, then takes its "l"
    reply("J 0");
    run({{keys::escape}, {keys::escape}, {ctrl_z}});
    EXPECT_EQ(lines()[150], "line 150");
    EXPECT_EQ(edit.current_line, 150);
    EXPECT_EQ(edit.cursor_col, 9);
    EXPECT_EQ(edit.window_row, 0) << "a jump from line 0 to the middle keeps the row";
    EXPECT_EQ(screen.row_trimmed(2), "line 150");
    EXPECT_TRUE(store_is_consistent());

    run({{ctrl_y}});
    EXPECT_EQ(lines()[150], "line 150ine 151");
    EXPECT_EQ(edit.current_line, 150);
    EXPECT_EQ(edit.cursor_col, 8);
}

// The rings are a history of their own: undo brings deleted lines back and
// leaves their group in the delete ring, as "a" would; redo takes them out
// again without pushing another.
TEST_F(history_test, undo_and_redo_leave_the_rings_alone) {
    load_lines({"a", "b", "c", "d"});
    reply("d 2");
    reply("y 1");
    run({{keys::escape}, {keys::escape}, {ctrl_z}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
    line_node* deleted = delete_ring.slots[0];
    ASSERT_NE(deleted, nullptr);
    EXPECT_STREQ(deleted->down->text, "a\n");
    EXPECT_STREQ(deleted->down->down->text, "b\n");
    EXPECT_STREQ(yank_ring.slots[0]->down->text, "c\n") << "the yank is no step";

    run({{ctrl_y}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(delete_ring.slots[0], deleted);
    EXPECT_EQ(delete_ring.slots[1], nullptr);
    EXPECT_TRUE(store_is_consistent());
}

// A macro that undoes: what it changed before is its own step, taken back;
// what it changes after is a new step.
TEST_F(history_test, an_undo_inside_a_macro_takes_back_what_the_macro_did_before_it) {
    make_file("ZEB.KEY", ":F3\n\\x\n\\u\n\\x 2\n");
    load_lines({"abcd"});
    run({{keys::f3}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"cd"}));
    EXPECT_EQ(steps_to_undo(), 1);
    EXPECT_EQ(steps_to_redo(), 0) << "the x undone is gone with the new change";
    run({{ctrl_z}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"abcd"}));
}

// A write is no step; the text counts as changed exactly when it differs
// from what was last read or written under its name, undo back to that
// state included.
TEST_F(history_test, the_text_is_unchanged_where_undo_and_redo_bring_it_back_to_the_file) {
    read_first("one\r\n");
    std::strcpy(settings.file_name, "TEXT.TXT");
    EXPECT_FALSE(text_changed());
    run(typed("ab"));
    EXPECT_TRUE(text_changed());
    run({{ctrl_z}});
    EXPECT_FALSE(text_changed()) << "undone back to the text as read";
    run({{ctrl_y}});
    EXPECT_TRUE(text_changed());

    reply("w !");
    run({{keys::escape}});
    ASSERT_EQ(file_bytes("TEXT.TXT"), "abone\r\n");
    EXPECT_FALSE(text_changed());
    EXPECT_EQ(steps_to_undo(), 1) << "the write took no step and left the one there";
    run({{ctrl_z}});
    EXPECT_TRUE(text_changed()) << "the file holds the text undone";
    run({{ctrl_y}});
    EXPECT_FALSE(text_changed());

    run(std::vector<scripted_key>{{ctrl_z}} + typed("x"));
    EXPECT_TRUE(text_changed()) << "a new change after an undo: the written text is not its";
    EXPECT_EQ(steps_to_redo(), 0);
}

// With no step left, Ctrl-Z and Ctrl-Y ring the bell and show nothing; "u N"
// takes as many steps as there are, then rings.
TEST_F(history_test, no_step_left_rings_the_bell_and_says_nothing) {
    load_lines({"one"});
    run({{ctrl_z}, {ctrl_y}});
    EXPECT_EQ(bell.bells, 2);
    EXPECT_EQ(screen.row_trimmed(2), "one") << "nothing painted over the text";
    EXPECT_EQ(screen.row_trimmed(3), "");

    bell.bells = 0;
    reply("u 6");
    reply("U 2");
    run(typed("a\rb\rc") + std::vector<scripted_key>{{keys::escape}, {keys::escape}});
    EXPECT_EQ(bell.bells, 1) << "six asked, five taken (three runs of typing, two Enters)";
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "one"}));
    EXPECT_EQ(steps_to_undo(), 2);
}

// The default share holds far more than the last 1,000 steps of ordinary
// editing, and a run of typing costs it nothing more per key.
TEST_F(history_test, the_default_share_keeps_thousands_of_steps_and_typing_adds_nothing_per_key) {
    load_lines({"one"});
    std::vector<scripted_key> keys;
    for (int i = 0; i < 1500; ++i) keys = keys + typed("a\r");
    run(keys);
    EXPECT_EQ(steps_to_undo(), 3000);
    reply("u 3000");
    run({{keys::escape}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"one"}));

    run(typed("x"));
    const std::size_t after_one_key = history_bytes();
    run(typed("yzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzyzy"));
    EXPECT_EQ(history_bytes(), after_one_key);
    EXPECT_EQ(steps_to_undo(), 1);
}

// A smaller share: the oldest steps go first, and what stays can still be
// undone exactly; a step larger than the whole share is no step, but the
// edit is made.
TEST_F(history_test, the_oldest_steps_go_first_and_an_edit_never_fails_for_the_history) {
    constexpr std::size_t share = 4096;
    set_history_budget(share);
    load_lines({"0123456789012345678901234567890123456789"});
    run(std::vector<scripted_key>(30, {keys::del}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"0123456789"}));
    const int kept = steps_to_undo();
    EXPECT_GT(kept, 3);
    EXPECT_LT(kept, 30);
    EXPECT_LE(history_bytes(), share);
    reply("u 30");
    run({{keys::escape}});
    EXPECT_EQ(lines()[0], std::string("0123456789012345678901234567890123456789").substr(30 - kept))
        << "the newest steps undone";
    EXPECT_EQ(bell.bells, 1);

    load_lines(std::vector<std::string>(300, "a line of some length"));
    run(typed("x"));
    reply("d 300");
    run({{keys::escape}});
    EXPECT_EQ(lines(), (std::vector<std::string>{""})) << "the lines are deleted";
    EXPECT_EQ(steps_to_undo(), 0) << "the step did not fit, nor can what came before it be undone";
    EXPECT_TRUE(text_changed());
    bell.bells = 0;
    run({{ctrl_z}});
    EXPECT_EQ(bell.bells, 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{""}));
}

// An undo that brings lines back needs their records: without them it
// says so, waits, and changes nothing; the step stays to be undone later.
TEST_F(history_test, an_undo_without_records_for_its_lines_changes_nothing) {
    load_lines({"a", "b", "c", "d", "e"});
    reply("d 3");
    run({{keys::escape}});
    heap_set_budget(edit_reserve);
    reply(""); // the memory message's reply
    run({{ctrl_z}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"d", "e"}));
    EXPECT_NE(prompts().back().find("No more memory / malloc failed. ok?"), std::string::npos);
    EXPECT_EQ(steps_to_undo(), 1);
    EXPECT_TRUE(store_is_consistent());
    heap_set_budget(default_heap_budget);
    run({{ctrl_z}});
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

} // namespace
} // namespace zeb::test
