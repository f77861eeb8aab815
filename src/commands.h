// The command interpreter: one command letter with an optional argument.
#pragma once

namespace zeb {

// Carry out one command line. text is writable (64 bytes at least): when it
// is empty, the help panel and the prompt are shown and the reply is read
// into it. Returns 1 for "Z", otherwise 0.
int run_command(char* text);

} // namespace zeb
