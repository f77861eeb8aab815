// The program's terminal at start-up: raw mode, with the terminal console
// and keyboard installed on it.
#pragma once

namespace zeb {

// When standard input and output are terminals, take the terminal and
// install the terminal console (on fd 1, at the terminal's size) and the
// terminal keyboard (fd 0). The console is flushed and the terminal restored
// by end_process and at exit. False, with nothing changed, when either
// stream is not a terminal.
bool start_terminal();

// What the console holds and has not sent is not sent at the end: the
// screen stays as it was shown (start-up gives up before it could draw).
void drop_last_frame();

} // namespace zeb
