// Start-up of the terminal: console and keyboard on standard input/output.
#include "platform/terminal_start.h"

#include "platform/encoding.h"
#include "platform/error_output.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "platform/terminal_keyboard.h"

#include <cstdlib>

namespace zeb {

namespace {

terminal_console* screen = nullptr;
bool frame_dropped = false; // drop_last_frame()

// The last frame reaches the terminal before its modes are put back; not
// when an ending cuts the program short, since a terminal that takes no
// output must not hold the end (the screen is left as it was shown).
void finish() {
    if (screen && !frame_dropped && !pending_ending_signal()) screen->flush();
    restore_terminal();
}

} // namespace

void drop_last_frame() {
    frame_dropped = true;
}

bool start_terminal() {
    if (!terminals_attached() || !take_terminal(0, 1)) return false;
    screen_size size{0, 0};
    terminal_size(1, size);
    screen = new terminal_console(1, size.rows, size.columns, true);
    install_console(screen);
    install_keyboard(new terminal_keyboard(0, 1, std::getenv("TERM"), locale_charset()));
    if (!same_terminal(1, 2)) copy_error_output_to(2);
    at_process_end(finish);
    std::atexit(finish);
    return true;
}

} // namespace zeb
