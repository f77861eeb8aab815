// What the user sees of the text: single lines, the whole text area, the
// scroll after the current line moved, and the status line. Reads the line
// store and the edit position; never changes the text.
#pragma once

#include <cstdint>

namespace zeb {

// Paint text at the 0-based row and column of the console window and clear
// the rest of that row from the column of the text's last byte, where the
// cursor stays: a line's final '\n' is erased, and so is a prompt's last
// character, on which the user's reply is then typed.
void paint_line(std::int16_t row, std::int16_t column, const char* text);

// Clear the screen and paint the text area from the edit position.
void repaint_window();

// Bring window_row back into the text area after the current line moved,
// by repainting one row, scrolling by one row, or repainting every row; and
// set screen_row to window_row + 1.
void update_window();

// Draw the status line and put the cursor on the current character.
void show_status();

} // namespace zeb
