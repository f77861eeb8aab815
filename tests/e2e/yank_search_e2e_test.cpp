// Deleting, yanking and putting back lines through the ring list, and the
// searches with their repeat, as a user meets them in a terminal.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::test {

namespace {

// A row whose columns 1 to 34 hold left (taking columns_used of them),
// followed by what the side window shows from column 35.
std::string beside(const std::string& left, int columns_used, const std::string& right) {
    return left + std::string(static_cast<std::size_t>(34 - columns_used), ' ') + right;
}

using rows = std::vector<std::string>;

} // namespace

TEST(yank_search_e2e, deleted_lines_come_back_from_the_delete_ring) {
    editing_session e("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\n");
    ASSERT_TRUE(e.session.wait_for_row(7, "l5")) << e.session.screen_text();
    e.session.press("Down");
    ASSERT_TRUE(e.status("X0 Y1"));
    e.command("d3");
    ASSERT_TRUE(e.session.wait_until([&] {
        return e.text_rows() == rows{"l0", "l4", "l5"};
    })) << e.session.screen_text();
    EXPECT_TRUE(e.status("X0 Y1")) << e.session.screen_text();

    e.session.press("Up");
    e.command("a");
    ASSERT_TRUE(e.session.wait_for_text("WHICH DO YOU ADD => ?")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(2), beside("l0", 2, " WHICH DO YOU ADD => ?"));
    EXPECT_EQ(e.session.row(3), beside("l4", 2, " 0 : l1")) << "the group's first line";
    EXPECT_EQ(e.session.row(4), beside("l5", 2, " 1 :"));
    EXPECT_EQ(e.session.row(22), beside("", 0, " 19 :"));
    EXPECT_EQ(e.session.row(23), "") << "slots from 20 on are not listed";
    e.session.press("Enter"); // empty: slot 0
    ASSERT_TRUE(e.session.wait_until([&] {
        return e.text_rows() == rows{"l0", "l1", "l2", "l3", "l4", "l5"};
    })) << e.session.screen_text();
    EXPECT_TRUE(e.status("X0 Y3")) << "on the last line put back";
}

TEST(yank_search_e2e, yanked_lines_are_listed_cut_to_30_bytes_and_put_by_slot) {
    // The first line is 42 bytes: its first 30 are the kanji (16) and 14
    // letters, and the row is cleared from the 30th on, so 13 letters show.
    const std::string long_line = "日本語のテキストABCDEFGHIJKLMNOPQRSTUVWXYZ";
    editing_session e(long_line + "\r\nsecond\r\nc\r\n");
    ASSERT_TRUE(e.session.wait_for_row(4, "c")) << e.session.screen_text();
    e.command("y2");
    ASSERT_TRUE(e.session.wait_for_row(2, long_line)) << e.session.screen_text();
    e.session.press("Down");
    e.session.press("Down");
    ASSERT_TRUE(e.status("X0 Y2"));

    e.command("p");
    ASSERT_TRUE(e.session.wait_for_text("WHICH NO DO YOU PEAST => ?")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(2), "日本語のテキストABCDEFGHIJKLMNOPQR WHICH NO DO YOU PEAST => ?");
    EXPECT_EQ(e.session.row(3), beside("second", 6, " 0 : 日本語のテキストABCDEFGHIJKLM"));
    EXPECT_EQ(e.session.row(4), beside("c", 1, " 1 :"));
    e.session.press("Enter");
    const rows after_put{long_line, "second", "c", long_line, "second"};
    ASSERT_TRUE(e.session.wait_until([&] { return e.text_rows() == after_put; }))
        << e.session.screen_text();
    EXPECT_TRUE(e.status("X0 Y4"));

    // A negative slot and an empty one put nothing; a slot given with the
    // command is put without the list.
    e.command("p");
    ASSERT_TRUE(e.session.wait_for_text("WHICH NO DO YOU PEAST => ?")) << e.session.screen_text();
    e.session.type("-1");
    e.session.press("Enter");
    ASSERT_TRUE(e.session.wait_for_row(3, "second")) << e.session.screen_text();
    e.command("p5");
    ASSERT_TRUE(e.session.wait_for_row(3, "second")) << e.session.screen_text();
    EXPECT_EQ(e.text_rows(), after_put);
    e.session.press("Up");
    ASSERT_TRUE(e.status("X0 Y3"));
    e.command("p0");
    ASSERT_TRUE(e.session.wait_until([&] {
        return e.text_rows() ==
               rows{long_line, "second", "c", long_line, long_line, "second", "second"};
    })) << e.session.screen_text();
}

TEST(yank_search_e2e, search_forward_repeat_backward_and_no_match) {
    const std::string kanji_line = "the 漢字 text here";
    editing_session e("alpha\r\n" + kanji_line + "\r\nno match\r\ntext and text\r\n");
    ASSERT_TRUE(e.session.wait_for_row(5, "text and text")) << e.session.screen_text();
    // The window keeps its row, so the line found stays on the top text row.
    struct step {
        const char* command;
        const char* status; // where the cursor is afterwards
        std::string line;   // the line on the cursor's row
        int screen_column;  // the cursor's byte column on the screen, 1-based
        int bells;          // a search that finds nothing rings the bell
    };
    const step steps[] = {
        {"/text", "X9 Y1 ", kanji_line, 10, 0},   // the kanji take a column per byte
        {"!", "X0 Y3 ", "text and text", 1, 0},   // the next line holding it
        {"!", "X9 Y3 ", "text and text", 10, 0},  // further along the same line
        {"!", "X9 Y3 ", "text and text", 10, 1},  // nothing below: no wrap to the top
        {"?text", "X9 Y1 ", kanji_line, 10, 0},   // nothing after the cursor: a line above
        {"!", "X9 Y1 ", kanji_line, 10, 1},       // repeats backward: nothing above
        {"/zzz", "X9 Y1 ", kanji_line, 10, 1},    // no match leaves the cursor
        {"? here", "X13 Y1 ", kanji_line, 14, 0}, // the rest of the line comes first
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.command);
        const int bells_before = e.session.bells();
        e.command(s.command);
        ASSERT_TRUE(e.status(s.status)) << e.session.screen_text();
        ASSERT_TRUE(e.session.wait_for_row(2, s.line)) << e.session.screen_text();
        EXPECT_EQ(e.session.cursor().row, 2);
        EXPECT_EQ(e.session.cursor().column, s.screen_column);
        e.session.wait_quiet();
        EXPECT_EQ(e.session.bells() - bells_before, s.bells);
        EXPECT_EQ(e.session.screen_truth({"alpha", kanji_line, "no match", "text and text"}), "")
            << "no message";
    }

    // From the fourth text row, a backward search for kanji typed at the
    // prompt finds line 1; the window then starts at the first line, not
    // above it.
    e.session.press("Home");
    for (int i = 0; i < 3; ++i) e.session.press("Down");
    ASSERT_TRUE(e.status(" Y3 ")) << e.session.screen_text();
    ASSERT_EQ(e.session.cursor().row, 5);
    e.command("?");
    ASSERT_TRUE(e.session.wait_for_row(2, " (REVERSE)SRECH CHAR => ?")) << e.session.screen_text();
    e.session.type("字");
    e.session.press("Enter");
    ASSERT_TRUE(e.status("X6 Y1 ")) << e.session.screen_text();
    ASSERT_TRUE(e.session.wait_for_row(2, "alpha")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(3), kanji_line);
    EXPECT_EQ(e.session.cursor().row, 3);
    EXPECT_EQ(e.session.cursor().column, 7);
}

// Letters and signs that are second bytes of kanji: ア is 0x83 0x41 ("A"),
// 表 0x95 0x5C ("\\"), the wide space 0x81 0x40 ("@"). A search finds the
// character, never the second half of another, and a Del on the match
// deletes what was searched for.
TEST(yank_search_e2e, a_search_stops_only_where_a_character_starts) {
    const std::string text = "アイA\r\n"
                             "表\\path\r\n"
                             "　@mail\r\n";
    editing_session e(text);
    ASSERT_TRUE(e.session.wait_for_row(4, "　@mail")) << e.session.screen_text();
    struct step {
        const char* command;
        const char* status;
    };
    const step steps[] = {
        {"/A", "X4 Y0 "},  // not X1, inside ア
        {"/\\", "X2 Y1 "}, // not X1, inside 表
        {"/@", "X2 Y2 "},  // not X1, inside the wide space
        {"?A", "X4 Y0 "},  // backward: the A, not the second byte of ア
        {"!", "X4 Y0 "},   // repeated: nothing else above, nothing moves
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.command);
        e.command(s.command);
        ASSERT_TRUE(e.status(s.status)) << e.session.screen_text();
    }
    e.session.press("Del");
    ASSERT_TRUE(e.session.wait_for_row(2, "アイ")) << e.session.screen_text();
    EXPECT_EQ(e.truth("アイ\n表\\path\n　@mail\n"), "");
}

// Where the help panel does not fit, the command prompt stands alone on
// row 2; the ring list's prompt then takes that row whole, so its reply and
// the cursor are in view and nothing of the command prompt stays beside it.
TEST(yank_search_e2e, the_ring_list_prompt_on_a_small_screen_shows_its_reply) {
    struct screen_case {
        int rows, columns;
    };
    for (const screen_case size : {screen_case{25, 60}, screen_case{15, 80}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        session_options options;
        options.rows = size.rows;
        options.columns = size.columns;
        editing_session e("one\r\ntwo\r\nthree\r\n", options);
        ASSERT_TRUE(e.session.wait_for_row(4, "three")) << e.session.screen_text();
        e.command("y");
        ASSERT_TRUE(e.session.wait_for_row(2, "one")) << e.session.screen_text();
        e.command("d");
        ASSERT_TRUE(e.session.wait_for_row(2, "two")) << e.session.screen_text();
        struct prompt_case {
            const char* command;
            std::string prompt;
        };
        // Slot 0 of each ring holds "one": put below the current line.
        const prompt_case prompts[] = {{"p", " WHICH NO DO YOU PEAST => ?"},
                                       {"a", " WHICH DO YOU ADD => ?"}};
        for (const prompt_case& p : prompts) {
            SCOPED_TRACE(p.command);
            e.command(p.command);
            ASSERT_TRUE(e.session.wait_for_row(2, p.prompt)) << e.session.screen_text();
            EXPECT_EQ(e.session.row(3).substr(34), " 0 : one");
            e.session.type("0");
            ASSERT_TRUE(e.session.wait_for_row(2, p.prompt + "0")) << e.session.screen_text();
            EXPECT_EQ(e.session.cursor().row, 2);
            EXPECT_EQ(e.session.cursor().column, static_cast<int>(p.prompt.size()) + 2);
            e.session.press("Enter");
            ASSERT_TRUE(e.session.wait_until([&] { return !screen_shows(e.session, "=>"); }))
                << e.session.screen_text();
        }
        EXPECT_EQ(e.truth("two\none\none\nthree\n"), "");
    }
}

} // namespace zeb::test
