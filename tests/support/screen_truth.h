// The screen-truth check: while the editor waits for a key, the screen shows
// its text as it is. The text rows show consecutive lines of the text (as
// the terminal draws them: a pair in its two columns, a byte with no
// character as "?", a pair with no glyph as the geta mark), rows past the
// last line and the last screen row are blank, the status line begins with
// exactly the one that the position gives (what a longer one left after it
// may stay), the cursor stands where the status line says, and no panel or
// prompt is left anywhere.
#pragma once

#include "strict_terminal.h"

#include <string>
#include <vector>

namespace zeb::test {

// What the editor holds that the screen must show.
struct editor_view {
    std::vector<std::string> lines; // CP932, each without its '\n'
    int current_line = 0;
    int cursor_col = 0;    // byte column
    int top_line = 0;      // the line on the first text row
    std::string file_name; // CP932
    bool vi = false;
};

// "" when the screen tells the truth; else what it gets wrong, with the
// screen.
std::string screen_truth(const strict_terminal& screen, const editor_view& view);

// For a program seen only from outside: the position is read from the status
// line (X, Y, the mode, the file name) and the cursor's row; the lines are the
// text as the test knows it, in UTF-8.
std::string screen_truth(const strict_terminal& screen, const std::vector<std::string>& utf8_lines);

} // namespace zeb::test
