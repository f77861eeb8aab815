// The editor in tmux, a real terminal: the edits that scroll a region of
// rows, move cells along a row or take the cursor back by ESC 8 show exactly
// the text afterwards.
#include "terminal_session.h"
#include "tmux_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::test {
namespace {

struct tmux_case {
    std::string name;
    std::vector<std::string> start; // the file's lines
    std::vector<std::string> keys;  // tmux key names; "wait" lets the editor settle
    std::vector<std::string> text;  // the lines afterwards
    int cursor_row, cursor_column;  // 1-based
};

std::vector<std::string> keys_times(const std::string& key, int n) {
    return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

TEST(tmux_e2e, the_screen_shows_the_text_after_edits_that_scroll) {
    // Before the terminal, so that each editor has ended when its directory goes.
    std::vector<std::unique_ptr<temp_dir>> dirs;
    tmux_terminal tmux;
    if (!tmux.usable()) GTEST_SKIP() << "tmux cannot be run here";
    std::vector<std::string> ten, hundred;
    for (int i = 0; i < 10; ++i) ten.push_back("line " + std::to_string(i));
    for (int i = 0; i < 100; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d ", i);
        std::string line = number;
        for (int k = 0; k < 6; ++k) line += "abcdefghij";
        hundred.push_back(line);
    }
    std::vector<std::string> split = ten;
    split.insert(split.begin() + 1, "");
    std::vector<std::string> joined = ten;
    joined[0] = "line 0line 1";
    joined.erase(joined.begin() + 1);
    std::vector<std::string> right6 = keys_times("Right", 6);
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Typed far down (the cursor goes back by ESC 8), and a split near a
    // line's start (its tail moved left on the terminal).
    std::vector<std::string> typed = hundred, split_early = hundred;
    typed[11] = "xy" + typed[11];
    split_early[2] = "00";
    split_early.insert(split_early.begin() + 3, hundred[2].substr(2));
    const std::vector<tmux_case> cases = {
        {"enter", ten, with(right6, {"Enter", "wait", "Escape", "wait", "Enter"}), split, 3, 1},
        {"del", ten, with(right6, {"DC", "wait", "Escape", "wait", "Enter"}), joined, 2, 7},
        {"shift_del",
         ten,
         {"S-DC", "wait", "Escape", "wait", "Enter"},
         std::vector<std::string>(ten.begin() + 1, ten.end()),
         2,
         1},
        {"status_digit", hundred, with({"S-DC", "wait"}, keys_times("Right", 40)),
         std::vector<std::string>(hundred.begin() + 1, hundred.end()), 2, 41},
        {"typed_far_down", hundred, with(keys_times("Down", 11), {"wait", "x", "y"}), typed, 13, 3},
        {"split_near_start",
         hundred,
         {"Down", "Down", "Right", "Right", "wait", "Enter"},
         split_early,
         5,
         1},
    };
    for (const tmux_case& c : cases) {
        dirs.push_back(std::make_unique<temp_dir>());
        std::string file;
        for (const std::string& line : c.start) file += line + "\r\n";
        dirs.back()->write("t.txt", file);
        tmux.start(c.name, 25, 80, std::string(ZEB_BINARY) + " t.txt", dirs.back()->path());
    }
    auto shows = [](const std::string& text) {
        return [text](const std::vector<std::string>& rows) {
            for (const std::string& row : rows)
                if (row.find(text) != std::string::npos) return true;
            return false;
        };
    };
    for (const tmux_case& c : cases) {
        ASSERT_TRUE(tmux.wait_for(c.name, shows("TYPE=F1"))) << c.name;
        std::vector<std::string> run;
        for (const std::string& key : c.keys) {
            if (key != "wait") {
                run.push_back(key);
                continue;
            }
            // Whatever the keys so far show, then (after ESC) the prompt:
            // ESC and the next key at once would read as Alt and that key.
            tmux.send_keys(c.name, run);
            tmux.wait_still(c.name);
            if (run.back() == "Escape") {
                ASSERT_TRUE(tmux.wait_for(c.name, shows("Command name =>"))) << c.name;
            }
            run.clear();
        }
        tmux.send_keys(c.name, run);
        // The text as it should be, or what there is after a while.
        tmux.wait_for(c.name, [&](const std::vector<std::string>& rows) {
            return rows.size() == 25 && rows[1] == (c.text.empty() ? "" : c.text[0]) &&
                   rows[23] == (c.text.size() > 22 ? c.text[22] : "");
        });
        tmux.wait_still(c.name);
        const std::vector<std::string> shown = tmux.rows(c.name);
        ASSERT_EQ(shown.size(), 25u) << c.name;
        std::string screen;
        for (const std::string& row : shown) screen += row + "\n";
        for (int r = 2; r <= 24; ++r) {
            const std::size_t line = static_cast<std::size_t>(r - 2);
            EXPECT_EQ(shown[static_cast<std::size_t>(r - 1)],
                      line < c.text.size() ? c.text[line] : "")
                << c.name << " row " << r << "\n"
                << screen;
        }
        EXPECT_EQ(shown[24], "") << c.name;
        int row, column;
        tmux.cursor(c.name, row, column);
        EXPECT_EQ(row, c.cursor_row) << c.name;
        EXPECT_EQ(column, c.cursor_column) << c.name;
    }
}

} // namespace
} // namespace zeb::test
