// The screen tells the truth where a scenario of keys cannot show it: a
// repaint after another program wrote over the screen, and a frame the
// terminal held back. The edits that scroll the terminal's region and the
// commands that leave the current line off the text area are scenarios, in
// scenarios/.
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

namespace zeb::test {
namespace {

std::vector<std::string> numbered(int n, const std::string& after = "") {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i) + after);
    return lines;
}

std::string dos_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Another program writes over the screen; every repaint sends it all again.
TEST(screen_truth, a_repaint_mends_a_screen_written_over) {
    const std::vector<std::string> text = numbered(30, " 日本語");
    for (const char* repaint : {"Ctrl+L", "v", "c"}) {
        temp_dir dir;
        dir.write("t.txt", to_sjis(dos_text(text)));
        terminal_session s({.args = {"t.txt"}, .directory = dir.path()});
        ASSERT_TRUE(s.wait_for_text("TYPE=F1")) << s.screen_text();
        s.press("Down");
        ASSERT_EQ(s.screen_truth(text), "");
        s.written_by_another_program("\x1b[5;3HBroadcast message from root\r\n\x1b[2J");
        if (std::string(repaint) == "Ctrl+L") {
            s.press(repaint);
        } else {
            s.press("Esc");
            ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
            s.type(repaint);
            s.press("Enter");
        }
        EXPECT_EQ(s.screen_truth(text), "") << "after " << repaint;
    }
}

// A line split near its start keeps the tail where the terminal shows it:
// the row moves down and its cells left by the head's width, so that only the
// head is sent again; split near its end, only the tail is.
TEST(screen_truth, a_line_split_sends_its_shorter_part) {
    const std::string head = "ab", tail = "the long rest of the line 日本語 stays on the screen";
    for (const bool near_start : {true, false}) {
        std::vector<std::string> text = numbered(10);
        text[2] = near_start ? head + tail : tail + head;
        temp_dir dir;
        dir.write("t.txt", to_sjis(dos_text(text)));
        terminal_session s({.args = {"t.txt"}, .directory = dir.path()});
        ASSERT_TRUE(s.wait_for_text("X0 Y0 ")) << s.screen_text();
        s.press("Down");
        s.press("Down");
        // Right steps over a character: 日本語 is three of them, six columns.
        const std::size_t keys = near_start ? head.size() : tail.size() - 6;
        for (std::size_t i = 0; i < keys; ++i) s.press("Right");
        const std::size_t x = near_start ? head.size() : to_sjis(tail).size();
        ASSERT_TRUE(s.wait_for_text("X" + std::to_string(x) + " Y2 ")) << s.screen_text();
        const std::size_t before = s.output().size();
        s.press("Enter");
        ASSERT_TRUE(s.wait_for_text("X0 Y3 ")) << s.screen_text();
        const std::string sent = s.output().substr(before);
        text.insert(text.begin() + 3, near_start ? tail : head);
        text[2] = near_start ? head : tail;
        EXPECT_EQ(s.screen_truth(text), "");
        EXPECT_EQ(sent.find("long rest"), std::string::npos) << "near the start: " << near_start;
    }
}

} // namespace

// With O_NONBLOCK left on the terminal and its output held (XOFF, Scroll
// Lock, a stalled link) for longer than a moment, the frame of a PgDn is
// not lost: once the terminal takes output again it shows where the editor
// is, before the next key acts on a line nobody could see.
TEST(screen_truth, a_frame_held_by_the_terminal_is_shown_once_output_flows) {
    const std::vector<std::string> text = numbered(40);
    temp_dir dir;
    dir.write("t.txt", dos_text(text));
    terminal_session s({.args = {"t.txt"}, .directory = dir.path(), .nonblocking = true});
    ASSERT_TRUE(s.wait_for_text("X0 Y0 ")) << s.screen_text();
    ASSERT_EQ(s.screen_truth(text), "");
    s.hold_output();
    s.press("PgDn");
    s.wait_quiet(2500); // held: nothing arrives
    EXPECT_TRUE(s.wait_for_text("X0 Y0 ", 0)) << "nothing was shown while held";
    s.release_output();
    ASSERT_TRUE(s.wait_for_text("X0 Y11 ")) << s.screen_text();
    EXPECT_EQ(s.screen_truth(text), "");
    s.press("Del");
    std::vector<std::string> lines_after = text;
    lines_after[11] = "ine 11";
    EXPECT_EQ(s.screen_truth(lines_after), "");
    // Held for good: an ending signal is not kept waiting, and the text is
    // saved beside the file.
    s.hold_output();
    s.type("x");
    s.wait_quiet(300);
    ::kill(s.pid(), SIGTERM);
    EXPECT_EQ(s.wait_exit(3000), 128 + SIGTERM);
    lines_after[11] = "xine 11";
    EXPECT_EQ(dir.read("t.txt.save"), dos_text(lines_after));
}

} // namespace zeb::test
