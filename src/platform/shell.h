// The command interpreter: $COMSPEC -c LINE when COMSPEC is set, else
// $SHELL -c LINE, else /bin/sh -c LINE; with an empty line, the interpreter
// runs interactively until the user leaves it. The terminal is in the user's
// own mode meanwhile. The editor does not look at the outcome.
#pragma once

namespace zeb {

// line: CP932 bytes, converted to the locale's charset for the shell.
// Returns the exit status (128 + the signal's number when a signal ended
// the interpreter), or -1 when it could not be run; a line with no form in
// the locale is not run at all (-1). Interrupt and quit keys reach the
// interpreter, never the editor, while it runs. An ending signal does not
// wait for the interpreter: it gets the same signal, and -1 comes back at
// once; with an ending waiting, nothing is run (-1).
int run_shell(const char* line);

// Quote a CP932 text for a POSIX shell as one word: 'text', each ' written
// as '\''. Every byte but the quote stands for itself inside the quotes, so
// the CP932 second bytes "\", "|" and "`" need nothing. When the quoted word
// does not fit in out_size bytes with its NUL, out holds the empty word ''
// (or nothing, if out_size < 3) and the result is false: a command that uses
// it then names nothing instead of a shortened name.
bool shell_quote(const char* text, char* out, int out_size);

} // namespace zeb
