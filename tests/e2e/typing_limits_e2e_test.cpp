// Typing never loses text: a full line refuses what does not fit, and a
// kanji is one key, whole or not at all, in VI mode too.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::test {

namespace {

// Save as stored and quit; true once the file holds exactly bytes.
bool saved_as(editing_session& e, const std::string& bytes) {
    e.command("E");
    return e.session.wait_exit() == 0 && e.dir.read("notes.txt") == bytes;
}

} // namespace

TEST(typing_limits_e2e, a_full_line_refuses_letters_tab_and_ins_with_the_bell) {
    const std::string full = std::string(72, 'x') + "TAIL77";
    editing_session e(full + "\r\nnext\r\n");
    ASSERT_TRUE(e.session.wait_for_row(2, full)) << e.session.screen_text();
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.type("AB");
    e.session.press("Tab");
    e.session.press("Ins");
    ASSERT_TRUE(e.session.wait_until([&] { return e.session.bells() == 4; }))
        << e.session.bells() << " bells\n"
        << e.session.screen_text();
    e.session.wait_quiet();
    EXPECT_EQ(e.session.row(2), full);
    EXPECT_TRUE(e.status("X0 Y0"));
    EXPECT_EQ(e.session.cursor().column, 1);
    // One byte deleted makes room for exactly one.
    e.session.press("Del");
    e.session.type("AB");
    ASSERT_TRUE(e.session.wait_until([&] { return e.session.bells() == 5; }))
        << e.session.screen_text();
    ASSERT_TRUE(e.session.wait_for_row(2, "A" + full.substr(1))) << e.session.screen_text();
    EXPECT_TRUE(saved_as(e, "A" + full.substr(1) + "\r\nnext\r\n"));
}

TEST(typing_limits_e2e, kanji_typed_in_vi_mode_are_text_not_commands) {
    editing_session e("abc\r\nnext\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    e.session.press("F2");
    ASSERT_TRUE(e.status("VI "));
    // 硬 ends in "d" (delete line), 学 in "w" (write), 人 in "l" (move).
    e.session.type("硬学人");
    ASSERT_TRUE(e.status("X6 Y0")) << e.session.screen_text();
    EXPECT_EQ(e.session.row(2), "硬学人abc");
    EXPECT_EQ(e.session.row(3), "next");
    EXPECT_FALSE(screen_shows(e.session, "=>")) << "no prompt opened";
    EXPECT_EQ(e.session.bells(), 0);
    e.session.type("h");
    ASSERT_TRUE(e.status("X4 Y0")) << "a letter still moves";
    e.session.press("F2");
    ASSERT_TRUE(e.status("NOVI"));
    EXPECT_TRUE(saved_as(e, to_sjis("硬学人abc\r\nnext\r\n")));
}

TEST(typing_limits_e2e, a_kanji_where_one_byte_fits_is_refused_whole) {
    const std::string d77(77, 'D');
    editing_session e(d77 + "D\r\n" + d77 + "\r\n");
    ASSERT_TRUE(e.status("X0 Y0"));
    // Column 77 of the full line: from the next line, left to its end, left.
    e.session.press("Down");
    e.session.press("Left");
    e.session.press("Left");
    ASSERT_TRUE(e.status("X77 Y0")) << e.session.screen_text();
    e.session.type("漢");
    ASSERT_TRUE(e.session.wait_until([&] { return e.session.bells() == 1; }))
        << e.session.screen_text();
    // The 77-byte line below has room for one byte only: refused there too.
    e.session.press("Down");
    e.session.type("漢");
    ASSERT_TRUE(e.session.wait_until([&] { return e.session.bells() == 2; }))
        << e.session.screen_text();
    e.session.wait_quiet();
    EXPECT_EQ(e.session.row(2), d77 + "D");
    EXPECT_EQ(e.session.row(3), d77);
    EXPECT_TRUE(e.status("X77 Y1"));
    EXPECT_TRUE(saved_as(e, d77 + "D\r\n" + d77 + "\r\n"));
}

// Special keys without a binding type their low byte; the ones whose byte
// opens a pair (0x8D, 0x91, 0x92, 0x93, 0x84, 0x98) would join the next
// key into a kanji nobody typed, so they are refused with the bell.
TEST(typing_limits_e2e, a_special_key_that_would_start_a_kanji_is_refused_with_the_bell) {
    editing_session e("line0\r\n");
    ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
    const char* refused[] = {"Ctrl+Up", "Ctrl+Down", "Ctrl+Ins", "Ctrl+Del", "Ctrl+PgUp", "Alt+Up"};
    for (const char* key : refused) {
        SCOPED_TRACE(key);
        const int bells_before = e.session.bells();
        e.session.press(key);
        ASSERT_TRUE(e.session.wait_until([&] { return e.session.bells() == bells_before + 1; }))
            << e.session.screen_text();
        e.session.wait_quiet();
        EXPECT_EQ(e.session.row(2), "line0");
        EXPECT_TRUE(e.status("X0 Y0"));
    }
    e.session.press("Ctrl+Left"); // its byte is a letter: typed, as before
    ASSERT_TRUE(e.status("X1 Y0")) << e.session.screen_text();
    EXPECT_EQ(e.truth("sline0\n"), "");
    EXPECT_TRUE(saved_as(e, "sline0\r\n"));
}

} // namespace zeb::test
