// What a new user meets at the first start: a terminal that cannot show the
// editor is refused before it is touched, and the one argument is the file,
// whatever it looks like.
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zeb::test {

TEST(first_use_e2e, a_terminal_that_cannot_place_the_cursor_is_refused_untouched) {
    const struct {
        const char* what;
        std::optional<std::string> term;
        const char* message;
    } cases[] = {
        {"unset", std::nullopt, "zeb: TERM is not set;"},
        {"empty", "", "zeb: TERM is not set;"},
        {"dumb", "dumb", "zeb: TERM is \"dumb\";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("memo.txt", "abc\r\n");
        terminal_session s(
            {.args = {"memo.txt"}, .env = {{"TERM", c.term}}, .directory = dir.path()});
        EXPECT_EQ(s.wait_exit(), 2) << s.screen_text();
        EXPECT_NE(s.output().find(c.message), std::string::npos) << s.output();
        // Not a byte of ECMA-48, and the terminal left in line mode with echo.
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
        EXPECT_TRUE(s.modes().c_lflag & ICANON);
        EXPECT_TRUE(s.modes().c_lflag & ECHO);
        EXPECT_EQ(dir.read("memo.txt"), "abc\r\n");
    }
}

TEST(first_use_e2e, other_terminal_types_still_start_the_editor) {
    for (const char* term : {"vt100", "linux", "screen", "a-type-nobody-knows"}) {
        SCOPED_TRACE(term);
        temp_dir dir;
        dir.write("memo.txt", "abc\r\n");
        terminal_session s(
            {.args = {"memo.txt"}, .env = {{"TERM", term}}, .directory = dir.path()});
        EXPECT_TRUE(s.wait_for_text("FILE=memo.txt X0 Y0")) << s.screen_text();
        EXPECT_TRUE(s.wait_for_row(2, "abc")) << s.screen_text();
    }
}

TEST(first_use_e2e, a_dash_argument_is_a_file_name) {
    temp_dir dir;
    dir.write("-h", "abc\r\n");
    terminal_session s({.args = {"-h"}, .directory = dir.path()});
    EXPECT_TRUE(s.wait_for_text("FILE=-h X0 Y0")) << s.screen_text();
    EXPECT_TRUE(s.wait_for_row(2, "abc")) << s.screen_text();
    s.press("Shift+F10");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace zeb::test
