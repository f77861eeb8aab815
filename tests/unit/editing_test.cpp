/*
 * Exercises the operations that change text inside a line and across lines: inserting a byte,
 * deleting characters, joining and splitting. A typical test loads lines into the store, places
 * the cursor through edit, calls one operation and compares its result, the lines and the cursor.
 * Loops that use the store reset it after each row. The rules they share are a limit of 78 bytes
 * before the '\n', two-byte characters that a join must not cut, and a heap budget that makes an
 * operation fail with nothing changed.
 */
#include "buffer/editing.h"
#include "buffer/history.h"

#include "buffer/rings.h"
#include "platform/heap.h"
#include "test_editor.h"

#include <cstring>

namespace zeb::test {

class editing_test : public test_editor {
  protected:
    std::string current_text() const { return edit.current_node->text; }
    // Take what the heap has left but n records and the edit reserve.
    void leave_records(int n) { heap_set_budget(n * sizeof(line_node) + edit_reserve); }
};

std::string repeat(char byte, int n) {
    return std::string(n, byte);
}

// Each byte is taken or refused by itself: with 77 bytes held, typing "xyz" at column 0 stores x,
// reaches 78 and refuses y and z. Nothing falls off the end to make room.
TEST_F(editing_test, insert_char_never_pushes_a_byte_off_a_line) {
    const std::string a77 = repeat('a', 77), a78 = repeat('a', 78);
    const std::string pair_at_76 = repeat('a', 76) + "\x82\xA0";
    struct row {
        const char* what;
        std::string line;
        int col;
        std::string typed; // one insert_char per byte, the cursor one right after each
        std::string expected;
        int room_after; // line_room() afterwards
    } rows[] = {
        {"into an empty line", "", 0, "x", "x", 77},
        {"past the line end it goes before the '\\n'", "ab", 9, "x", "abx", 75},
        {"a 77-byte line takes one more and is full", a77, 77, "x", a77 + "x", 0},
        {"a full line takes nothing inside it", a78, 10, "x", a78, 0},
        {"nor at its '\\n', however much is typed", a78, 78, "xyz", a78, 0},
        {"a pair at 76-77 keeps both bytes", pair_at_76, 3, "x", pair_at_76, 0},
        {"a 77-byte line takes one byte of three", a77, 0, "xyz", "x" + a77, 0},
    };
    for (const row& r : rows) {
        load_lines({r.line});
        edit.cursor_col = static_cast<std::int16_t>(r.col);
        // Clears the changed flag, so that text_changed() below answers for this row's insertions
        // alone.
        note_text_saved();
        int refused = 0;
        for (char byte : r.typed) {
            if (insert_char(byte) != 0) ++refused;
            // The cursor moves on after a refused byte too, so "xyz" at the '\n' of a full line is
            // tried at columns 78, 79 and 80.
            ++edit.cursor_col;
        }
        EXPECT_EQ(current_text(), r.expected + "\n") << r.what;
        EXPECT_EQ(line_room(), r.room_after) << r.what;
        // Refusals are the bytes typed less the growth of the line: 3 - (78 - 77) = 2 in the last
        // row.
        EXPECT_EQ(refused, static_cast<int>(r.typed.size() - (r.expected.size() - r.line.size())))
            << r.what;
        EXPECT_EQ(text_changed(), r.expected != r.line) << r.what << ": a refusal changes nothing";
        EXPECT_TRUE(store_is_consistent()) << r.what;
        init_line_store();
    }
}

// The count is in characters, not bytes: 3 of them from "\x82\xA0x\x88\x9Fyz" take 2 + 1 + 2 = 5
// bytes and leave "yz". From a pair's second byte the whole pair goes, and the cursor ends where
// the pair began.
TEST_F(editing_test, delete_chars_removes_whole_characters) {
    struct row {
        const char* what;
        std::string line;
        int col, count;
        std::string expected;
        int col_after;
    } rows[] = {
        {"a letter", "abc", 1, 1, "ac", 1},
        {"a pair from its first byte", "a\x82\xA0z", 1, 1, "az", 1},
        {"a pair from its second byte", "a\x82\xA0z", 2, 1, "az", 1},
        {"a first byte alone before the line end", "ab\x82", 2, 1, "ab", 2},
        {"several characters, pairs among them", "\x82\xA0x\x88\x9Fyz", 0, 3, "yz", 0},
        {"a count of 0", "abc", 1, 0, "abc", 1},
        {"a negative count", "abc", 1, -2, "abc", 1},
    };
    for (const row& r : rows) {
        // The second line would show a deletion that ran too far: a first byte alone before the
        // '\n' must not take the '\n' as its second half.
        load_lines({r.line, "next"});
        edit.cursor_col = static_cast<std::int16_t>(r.col);
        EXPECT_EQ(delete_chars(static_cast<std::int16_t>(r.count)), 0) << r.what;
        EXPECT_EQ(lines(), (std::vector<std::string>{r.expected, "next"})) << r.what;
        EXPECT_EQ(edit.cursor_col, r.col_after) << r.what;
        EXPECT_TRUE(store_is_consistent()) << r.what;
        init_line_store();
    }
}

TEST_F(editing_test, deleting_at_the_line_end_of_the_last_line_changes_nothing) {
    load_lines({"one", "two"});
    // Lines and columns count from 0, so this is the '\n' of "two". delete_chars still returns 1
    // there, as it does when it joins lines.
    go_to_line(1, 3);
    EXPECT_EQ(delete_chars(3), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(delete_ring.slots[0], nullptr);
}

TEST_F(editing_test, a_join_that_fits_moves_the_lower_line_to_the_delete_ring) {
    load_lines({"top", "abc", "def", "ghi"});
    go_to_line(1, 3);
    // Looked up before the join, which takes this record out of the text; the ring must hold the
    // record itself, not a copy.
    line_node* lower = find_line(2);
    EXPECT_EQ(delete_chars(1), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"top", "abcdef", "ghi"}));
    EXPECT_EQ(edit.current_line, 1);
    EXPECT_EQ(edit.cursor_col, 3);
    EXPECT_EQ(edit.window_row, 1);
    EXPECT_EQ(edit.screen_row, 2);
    ASSERT_NE(delete_ring.slots[0], nullptr);
    // The slot points to a record ahead of the group's first line, and another record closes the
    // group, so one line makes a chain of three.
    EXPECT_EQ(delete_ring.slots[0]->down, lower);
    EXPECT_EQ(lower->down->down, nullptr) << "a one-line group";
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(editing_test, joining_the_last_line_leaves_the_cursor_on_the_joined_line) {
    load_lines({"abc", "def"});
    go_to_line(0, 3);
    EXPECT_EQ(delete_chars(1), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"abcdef"}));
    EXPECT_EQ(edit.current_line, 0);
    EXPECT_EQ(edit.window_row, 0);
    EXPECT_EQ(edit.screen_row, 1);
    EXPECT_TRUE(store_is_consistent());
}

TEST_F(editing_test, deleting_past_a_line_end_goes_on_in_the_joined_text) {
    load_lines({"abcde", "fghij"});
    go_to_line(0, 3);
    // The five characters are d, e, the line end, f and g: the line end counts as one, and the
    // rest come from the text brought up.
    EXPECT_EQ(delete_chars(5), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"abchij"}));
    EXPECT_TRUE(store_is_consistent());
}

// Text moves up only until the upper line holds 78 bytes: 70 + 8 B's leaves 12 below. A pair that
// would start at the 78th byte stays below whole, and a lone first byte there goes down to the
// lower line instead. In the last row that would make 1 + 78 = 79 bytes below, so nothing moves.
TEST_F(editing_test, a_join_that_does_not_fit_moves_only_what_fits) {
    const std::string k = "\x82\xA0";
    struct row {
        const char* what;
        std::string upper, lower;
        std::string upper_after, lower_after;
    } rows[] = {
        {"letters", repeat('A', 70), repeat('B', 20), repeat('A', 70) + repeat('B', 8),
         repeat('B', 12)},
        {"a pair that would straddle the cut stays below", repeat('A', 76), "B" + k + "CC",
         repeat('A', 76) + "B", k + "CC"},
        {"a lone first byte above pairs with the lower line's first byte", repeat('A', 77) + "\x82",
         "xyz", repeat('A', 77), "\x82xyz"},
        {"nothing moves when the rest would not fit one line", repeat('A', 77) + "\x82",
         repeat('B', 78), repeat('A', 77) + "\x82", repeat('B', 78)},
    };
    for (const row& r : rows) {
        load_lines({r.upper, r.lower});
        edit.cursor_col = static_cast<std::int16_t>(r.upper.size());
        EXPECT_EQ(delete_chars(1), 1) << r.what;
        EXPECT_EQ(lines(), (std::vector<std::string>{r.upper_after, r.lower_after})) << r.what;
        EXPECT_EQ(edit.current_line, 0) << r.what;
        EXPECT_EQ(delete_ring.slots[0], nullptr) << r.what;
        EXPECT_TRUE(store_is_consistent()) << r.what;
        init_line_store();
    }
}

// The editing operations only give their verdict: the message and its pause
// are the caller's, once the store is whole again.
TEST_F(editing_test, a_join_without_memory_changes_nothing_and_neither_paints_nor_waits) {
    load_lines({"abc", "def", "ghi"});
    go_to_line(0, 3);
    // A join shortens the text and still needs heap, since the lower line goes to the delete ring
    // with group records around it.
    heap_set_budget(0);
    reply("");
    EXPECT_EQ(delete_chars(1), no_memory);
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "def", "ghi"}));
    EXPECT_EQ(edit.current_line, 0);
    EXPECT_EQ(edit.cursor_col, 3);
    EXPECT_EQ(edit.window_row, 0);
    EXPECT_EQ(edit.screen_row, 1);
    EXPECT_EQ(delete_ring.slots[0], nullptr);
    EXPECT_FALSE(on_screen("No more memory"));
    EXPECT_EQ(replies.size(), 1u) << "nothing waited for a reply";
    EXPECT_TRUE(store_is_consistent());
}

// The result is 1 when src was cut and 0 when it all fitted: 40 + 38 = 78 fits, while 40 + 39
// loses one b. The '\n' is kept either way.
TEST_F(editing_test, join_text_cuts_after_78_bytes_or_77_before_a_first_byte) {
    struct row {
        std::string dst, src, expected;
        int result;
    } rows[] = {
        {"abc", "def\n", "abcdef\n", 0},
        {repeat('a', 40), repeat('b', 38) + "\n", repeat('a', 40) + repeat('b', 38) + "\n", 0},
        {repeat('a', 40), repeat('b', 39) + "\n", repeat('a', 40) + repeat('b', 38) + "\n", 1},
        {repeat('a', 77), "\x82\xA0\n", repeat('a', 77) + "\n", 1},
        {repeat('a', 76), "\x82\xA0\n", repeat('a', 76) + "\x82\xA0\n", 0},
    };
    for (const row& r : rows) {
        char dst[line_text_size] = {};
        std::strcpy(dst, r.dst.c_str());
        EXPECT_EQ(join_text(dst, r.src.c_str()), r.result) << r.dst << "+" << r.src;
        EXPECT_EQ(std::string(dst), r.expected);
        EXPECT_EQ(dst[line_text_size - 1], '\0');
    }
}

TEST_F(editing_test, split_line_opens_the_rest_of_the_line_below) {
    struct row {
        int col;
        std::vector<std::string> expected;
    } rows[] = {
        {0, {"", "abc", "z"}},
        {1, {"a", "bc", "z"}},
        {3, {"abc", "", "z"}},
    };
    for (const row& r : rows) {
        // The "z" line shows that the new line is linked in directly below the split one, not at
        // the end.
        load_lines({"abc", "z"});
        edit.cursor_col = static_cast<std::int16_t>(r.col);
        EXPECT_EQ(split_line(), 0);
        EXPECT_EQ(lines(), r.expected) << r.col;
        EXPECT_EQ(edit.current_line, 1);
        EXPECT_EQ(edit.cursor_col, 0);
        EXPECT_EQ(edit.window_row, 1);
        EXPECT_EQ(edit.screen_row, 2);
        EXPECT_TRUE(store_is_consistent()) << r.col;
        init_line_store();
    }
}

TEST_F(editing_test, split_line_without_memory_changes_nothing) {
    load_lines({"abc"});
    edit.cursor_col = 1;
    // The heap is not empty here: edit_reserve bytes are left, and split_line must fail rather
    // than use them for its new line.
    leave_records(0);
    reply("");
    EXPECT_EQ(split_line(), no_memory);
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(edit.current_line, 0);
    EXPECT_EQ(edit.cursor_col, 1);
    EXPECT_EQ(screen.colour_at(3, 2), text_colour::normal) << "nothing painted";
    EXPECT_EQ(replies.size(), 1u) << "nothing waited for a reply";
    EXPECT_TRUE(store_is_consistent());
}

} // namespace zeb::test
