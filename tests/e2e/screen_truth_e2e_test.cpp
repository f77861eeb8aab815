// The screen tells the truth after every key: ordinary edits that scroll the
// terminal's region, a repaint after another program wrote over the screen,
// and commands that leave the current line off the text area.
#include "terminal_session.h"

#include <gtest/gtest.h>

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

// A key and the text the editor holds after it; an empty text: a prompt is
// open, nothing to check.
struct step {
    const char* key;
    std::vector<std::string> text;
};

void run_scenario(const std::vector<std::string>& start, const std::vector<step>& steps,
                  const std::string& name = "t.txt") {
    temp_dir dir;
    dir.write(name, to_sjis(dos_text(start)));
    terminal_session s({.args = {name}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("TYPE=F1")) << s.screen_text();
    EXPECT_EQ(s.screen_truth(start), "") << "at the start";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string key = steps[i].key;
        if (key.size() > 1 && key[0] == '"')
            s.type(key.substr(1));
        else
            s.press(key);
        if (steps[i].text.empty()) {
            // ESC and the next key at once would read as Alt and that key.
            if (key == "Esc")
                ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
            else
                s.wait_quiet(60);
            continue;
        }
        const std::string wrong = s.screen_truth(steps[i].text);
        ASSERT_EQ(wrong, "") << "after key " << i + 1 << " (" << key << ")";
    }
}

std::vector<step> repeat(const char* key, int n, const std::vector<std::string>& text) {
    return std::vector<step>(static_cast<std::size_t>(n), step{key, text});
}

std::vector<step> operator+(std::vector<step> a, const std::vector<step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The row moves scroll a region of the terminal; the cursor moves after them
// must not be stopped at its margins, nor the panel's rows drawn into it.
TEST(screen_truth, edits_that_scroll_rows_leave_the_screen_true) {
    const std::vector<std::string> ten = numbered(10);
    std::vector<std::string> split = ten;
    split.insert(split.begin() + 1, "");
    std::vector<std::string> joined = ten;
    joined[0] = "line 0line 1";
    joined.erase(joined.begin() + 1);
    std::vector<std::string> deleted(ten.begin() + 1, ten.end());

    const auto right6 = repeat("Right", 6, ten);
    run_scenario(ten, right6 + std::vector<step>{{"Enter", split}, {"Esc", {}}, {"Enter", split}});
    run_scenario(ten, right6 + std::vector<step>{{"Del", joined}, {"Esc", {}}, {"Enter", joined}});
    run_scenario(ten, {{"Shift+Del", deleted}, {"Esc", {}}, {"Enter", deleted}});
}

TEST(screen_truth, moving_along_a_row_after_a_line_deletion_keeps_the_status_line_out) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d ", i);
        std::string line = number;
        for (int k = 0; k < 6; ++k) line += "abcdefghij";
        lines.push_back(line);
    }
    std::vector<std::string> after(lines.begin() + 1, lines.end());
    run_scenario(lines, std::vector<step>{{"Shift+Del", after}} + repeat("Right", 40, after),
                 "cu.txt");
}

// A repaint after lines came or went moves the rows that still show their
// lines; among rows that look alike, and with kanji, the screen stays true.
TEST(screen_truth, lines_opened_and_deleted_among_rows_alike_leave_the_screen_true) {
    std::vector<std::string> text(20, "alike 同じ行");
    for (const std::string& line : numbered(20, " 日本語")) text.push_back(line);
    const std::vector<std::string> start = text;
    std::vector<step> steps = repeat("Down", 2, text);
    auto then = [&](const char* key, auto change) {
        change(text);
        steps.push_back({key, text});
    };
    then("Enter", [](auto& t) { t.insert(t.begin() + 2, ""); });
    then("Shift+Del", [](auto& t) { t.erase(t.begin() + 3); });
    then("PgDn", [](auto&) {});
    for (int i = 0; i < 3; ++i) then("Shift+Del", [](auto& t) { t.erase(t.begin() + 14); });
    then("Up", [](auto&) {});
    steps.push_back({"Esc", {}});
    steps.push_back({"\"o", {}});
    then("Enter", [](auto& t) { t.insert(t.begin() + 14, ""); });
    run_scenario(start, steps);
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

// A command from the prompt that leaves the current line below the bottom
// row or above the top row shows it at once.
TEST(screen_truth, a_command_shows_the_line_it_leaves_off_the_text_area) {
    const std::vector<std::string> text = numbered(40);
    std::vector<std::string> opened = text;
    opened.insert(opened.begin() + 23, "");
    std::vector<std::string> put = text;
    put.insert(put.begin() + 23, "line 0");
    std::vector<std::string> last_gone(text.begin(), text.end() - 1);
    const auto to_bottom = repeat("Down", 22, text);
    run_scenario(text, to_bottom + std::vector<step>{{"Esc", {}}, {"\"o", {}}, {"Enter", opened}});
    run_scenario(text, std::vector<step>{{"Esc", {}}, {"\"y", {}}, {"Enter", text}} + to_bottom +
                           std::vector<step>{{"Esc", {}}, {"\"p0", {}}, {"Enter", put}});
    // A search from the top row that finds the last line puts it on the top
    // row; deleting it leaves the window above the text.
    run_scenario(text, {{"Esc", {}},
                        {"\"/line 39", {}},
                        {"Enter", text},
                        {"Esc", {}},
                        {"\"d", {}},
                        {"Enter", last_gone}});
}

} // namespace
} // namespace zeb::test
