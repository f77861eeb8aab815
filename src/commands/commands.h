// The command interpreter: one command letter with an optional argument.
#pragma once

namespace zeb {

// The edge of every change to the store that a key or a command makes
// (typing, Enter, Del and Backspace; x, o, d, y, p, a, u, U): its verdict passes
// here, once the store is whole again. A refusal (no_memory, store_full) is
// told to the user with its message and a reply line to acknowledge it;
// every other verdict passes as it is. Returns verdict.
int settle_edit(int verdict);

// Carry out one command line. text is writable (64 bytes at least): when it
// is empty, the help panel and the prompt are shown and the reply is read
// into it. Returns 1 for "Z", otherwise 0.
int run_command(char* text);

// The help panel beside the prompt (window 35..68 x 2..23) and its lines in
// CP932, 34 bytes each.
void show_help_panel();
const char* help_panel_line(int i);

} // namespace zeb
