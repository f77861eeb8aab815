// A clean editor for each unit test: a virtual console, a fresh heap budget,
// empty settings and rings, and a line store filled from strings.
#pragma once

#include "buffer/line_store.h"
#include "platform/virtual_console.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zeb::test {

// Reply lines that read_reply returns, in order ("" once they run out).
class scripted_replies;

class test_editor : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Fill a fresh store with these lines (each without its '\n'), line 0 current
    // at window row 0, as a first read leaves it.
    void load_lines(const std::vector<std::string>& lines);
    // The texts of the store's lines, without their '\n'.
    std::vector<std::string> lines() const;
    // Make line n current (window row follows, clamped to the text area).
    void go_to_line(int n, int column = 0);
    // Queue reply lines for the next prompts.
    void reply(const std::string& line);

    virtual_console screen{25, 80};
    // Everything on the screen, rows joined by line ends, trailing blanks cut.
    std::string screen_text() const;
    bool on_screen(const std::string& text) const {
        return screen_text().find(text) != std::string::npos;
    }
    // What each reply line was typed after: the text of the cursor's row,
    // up to the cursor, when the line began to be read. Cleared on reading.
    std::vector<std::string> prompts();

    std::deque<std::string> replies;
};

// The line store's invariant holds (line_store_fault finds nothing); a
// failure names the first rule broken.
::testing::AssertionResult store_is_consistent();

} // namespace zeb::test
