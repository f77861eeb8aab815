// The screen after the terminal changed its size.
#pragma once

namespace zeb {

// Set by the key loop while it waits for a key: a new size is then shown at
// once. Otherwise (a prompt, a panel) the console keeps what it shows, and
// the repaint that ends every command shows the new size.
extern bool key_loop_waiting;

// The one-line notice of a screen too small to edit on.
constexpr char too_small_notice[] = "zeb: the terminal is too small";

// Measure the console again. At two rows or more, screen_height,
// screen_width and text_rows follow it, window_row is kept inside the new
// text area (the current line stays on the screen), and while the key loop
// waits the whole screen is repainted. Below two rows nothing of the
// settings changes and the screen shows only the notice.
void follow_screen_size();

} // namespace zeb
