// The command interpreter: one command letter with an optional argument.
#pragma once

namespace zeb {

// Carry out one command line. text is writable (64 bytes at least): when it
// is empty, the help panel and the prompt are shown and the reply is read
// into it. Returns 1 for "Z", otherwise 0.
int run_command(char* text);

// The help panel beside the prompt (window 35..68 x 2..23) and its lines in
// CP932, 34 bytes each.
void show_help_panel();
const char* help_panel_line(int i);

} // namespace zeb
