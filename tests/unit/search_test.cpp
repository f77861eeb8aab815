#include "buffer/search.h"

#include "test_editor.h"

namespace zeb::test {

class search_test : public test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        load_lines({
            "abc..abc..abc", // 0: "abc" at 0, 5 and 10
            "Abc",           // 1
            "\x82"
            "a"
            "\x83\x41"
            "A",     // 2: pairs whose second bytes are 'a' and 'A', then 'A'
            "xyz",   // 3
            "--abc", // 4
            "abc",   // 5: "abc" at 0
        });
    }
};

TEST_F(search_test, forward_and_backward_from_a_cursor) {
    struct row {
        const char* what;
        bool forward;
        const char* pat;
        int line, col;         // the cursor before
        int result, col_after; // the line found (-1: none) and the cursor after
    } rows[] = {
        {"text at the cursor is not found there", true, "abc", 0, 0, 0, 5},
        {"repeating from the match finds the next", true, "abc", 0, 5, 0, 10},
        {"then further down", true, "abc", 0, 10, 4, 2},
        {"case counts", true, "Abc", 0, 0, 1, 0},
        {"a second byte is no match", true, "a", 1, 2, 4, 2},
        {"the letter after a pair that holds it", true, "A", 1, 2, 2, 4},
        {"from a first byte, its second byte is passed", true, "A", 2, 2, 2, 4},
        {"backward, a second byte above is no match", false, "a", 3, 0, 0, 0},
        {"no wrap at the bottom", true, "abc", 5, 0, -1, 0},
        {"from the line end the next line is searched", true, "-", 3, 3, 4, 0},
        {"backward takes the rest of the current line first", false, "abc", 0, 2, 0, 5},
        {"backward then the leftmost match above", false, "abc", 1, 0, 0, 0},
        {"backward past several lines to line 0", false, "..", 5, 0, 0, 3},
        {"backward from the line end goes above", false, "abc", 4, 5, 0, 0},
        {"no wrap at the top", false, "xyz", 2, 0, -1, 0},
        {"the '\\n' takes part in a match", true, "z\n", 0, 0, 3, 2},
        {"an empty text is no match forward", true, "", 0, 0, -1, 0},
        {"an empty text is no match backward", false, "", 5, 1, -1, 1},
    };
    for (const row& r : rows) {
        go_to_line(r.line, r.col);
        const std::int16_t found = r.forward ? search_forward(r.pat) : search_backward(r.pat);
        EXPECT_EQ(found, r.result) << r.what;
        EXPECT_EQ(edit.cursor_col, r.col_after) << r.what;
        EXPECT_EQ(edit.current_line, r.line) << r.what << ": the caller moves, not the search";
        EXPECT_TRUE(store_is_consistent()) << r.what;
    }
}

TEST_F(search_test, a_cursor_past_a_short_line_finds_nothing_in_it) {
    go_to_line(3, 9); // "xyz" holds 4 bytes; the column was kept by a vertical motion
    EXPECT_EQ(search_forward("abc"), 4);
    EXPECT_EQ(edit.cursor_col, 2);
}

TEST(find_in_line, returns_the_first_place_at_a_character_start_or_null) {
    const char s[] = "a\x82"
                     "ab ab\n";
    EXPECT_EQ(find_in_line(s, "ab"), s + 5) << "not the second byte 'a'";
    EXPECT_EQ(find_in_line(s, "\x82"
                              "a"),
              s + 1);
    // A first byte is a pair with any byte after it but the '\n': in A,
    // 0x95, '2', 'B', '2' the first '2' is a second byte; a first byte alone
    // before the '\n' is a character of its own.
    const char lone[] = "A\x95"
                        "2B2\x95\n";
    EXPECT_EQ(find_in_line(lone, "2"), lone + 4);
    EXPECT_EQ(find_in_line(lone, "\x95\n"), lone + 5);
    EXPECT_EQ(find_in_line(s, "b\n"), s + 6);
    EXPECT_EQ(find_in_line(s, "abc"), nullptr);
    EXPECT_EQ(find_in_line(s, "q"), nullptr);
    EXPECT_EQ(find_in_line("ab", "abc"), nullptr) << "a text longer than the rest";
}

} // namespace zeb::test
