// Taking in the screen's size: at start-up, and anew between keys.
#include "screen/follow_size.h"

#include "buffer/line_store.h"
#include "platform/console.h"
#include "screen/window.h"
#include "settings/editor_settings.h"

#include <algorithm>
#include <cstring>

namespace zeb {

namespace {
constexpr int fewest_rows = 2;  // the status line and the row below it
bool showing_too_small = false; // the notice stands in place of the text
} // namespace

void take_screen_size(screen_size size) {
    settings.screen_height = static_cast<std::int16_t>(size.rows);
    settings.screen_width = static_cast<std::int16_t>(size.columns);
    settings.text_rows = static_cast<std::int16_t>(size.rows - 2);
    the_console().set_window(1, 1, settings.screen_width, settings.screen_height);
}

bool screen_size_changed() {
    const screen_size size = the_console().size();
    // The settings keep the last usable size while the notice is up, so a terminal grown back to
    // exactly that size would compare equal; the flag still forces the repaint.
    return showing_too_small || size.rows != settings.screen_height ||
           size.columns != settings.screen_width;
}

void follow_screen_size() {
    console& screen = the_console();
    const screen_size size = screen.size();
    if (size.rows < fewest_rows) {
        screen.set_window(1, 1, size.columns, size.rows);
        screen.clear_window();
        const std::size_t length = std::strlen(too_small_notice);
        // Cut to the width: 10 columns get "zeb: the t". A negative width is raised to 0 first, as
        // the cast would make it huge.
        screen.write(too_small_notice,
                     std::min(length, static_cast<std::size_t>(std::max(size.columns, 0))));
        showing_too_small = true;
        return;
    }
    showing_too_small = false;
    take_screen_size(size);
    if (edit.current_line >= 0) {
        // Two rows leave text_rows at 0; without the floor, clamp's upper bound would be -1, below
        // its lower one, which is undefined.
        const int last_row = std::max(settings.text_rows - 1, 0);
        // Shrinking from 24 rows to 10 gives text_rows 8, so window_row 20 becomes 7 and
        // screen_row 8.
        edit.window_row = static_cast<std::int16_t>(std::clamp<int>(edit.window_row, 0, last_row));
        edit.screen_row = static_cast<std::int16_t>(edit.window_row + 1);
    }
    // Comes after the clamp, since the top line painted is current_line - window_row.
    repaint_window();
    show_status();
}

} // namespace zeb
