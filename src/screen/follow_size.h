// The screen's size: taken at start-up, and again after the terminal changed it.
#pragma once

#include "platform/console.h"

namespace zeb {

// The one-line notice of a screen too small to edit on.
constexpr char too_small_notice[] = "zeb: the terminal is too small";

// Make screen_height and screen_width the size given, text_rows two rows
// fewer (below 0 on a screen of fewer than two rows, which start-up refuses
// and follow_screen_size never takes), and the console's window the whole
// screen.
void take_screen_size(screen_size size);

// Whether the console's size is no longer the one the settings hold, or the
// notice of a screen too small stands in place of the text.
bool screen_size_changed();

// Measure the console again. At two rows or more, screen_height,
// screen_width and text_rows follow it, window_row is kept inside the new
// text area (the current line stays on the screen), and the whole screen is
// repainted. Below two rows nothing of the settings changes and the screen
// shows only the notice. The key loop calls it between two keys; a prompt
// keeps what it shows meanwhile.
void follow_screen_size();

} // namespace zeb
