// The command interpreter: $COMSPEC -c LINE when COMSPEC is set, else
// $SHELL -c LINE, else /bin/sh -c LINE; with an empty line, the interpreter
// runs interactively until the user leaves it. The terminal is in the user's
// own mode meanwhile. The editor does not look at the outcome.
#pragma once

namespace zeb {

// line: CP932 bytes, converted to the locale's charset for the shell.
// Returns the exit status, or -1 when the interpreter could not be run.
int run_shell(const char* line);

// A CP932 text quoted so that the shell takes it as one word.
void shell_quote(const char* text, char* out, int out_size);

} // namespace zeb
