// What the user sees of the text: single lines, the whole text area, the
// scroll after the current line moved, and the status line. Reads the line
// store and the edit position; never changes the text.
#pragma once

#include <cstdint>

namespace zeb {

// Paint text at the 0-based row and column of the console window and clear
// the rest of that row from the column of the text's last byte, where the
// cursor stays: a line's final '\n' is erased, and so is a prompt's last
// character, on which the user's reply is then typed. Returns the text's
// length.
int paint_line(std::int16_t row, std::int16_t column, const char* text);

// Clear the screen and paint the text area from the edit position.
void repaint_window();

// Bring window_row back into the text area after the current line moved,
// by repainting one row, scrolling by one row, or repainting every row; and
// set screen_row to window_row + 1.
void update_window();

// Draw the status line (and a note left for the user, see leave_note) and
// put the cursor on the current character.
void show_status();

// A short line for the user (a save's confirmation) on the prompt row,
// screen row 2: drawn by the next show_status, over the text there, and
// taken down by take_down_note when the next key comes.
void leave_note(const char* text);
// Paint the text row the note covered again, if one is shown.
void take_down_note();

} // namespace zeb
