// The error output: messages that must reach the user whatever became of
// descriptor 2.
//
// They are always drawn through the console, at its cursor, as the standard
// streams are (a direct write to the terminal would put the console's
// picture of the screen out of step). When descriptor 2 is not the terminal
// (redirected to a file or a pipe), they are written there as well, in the
// locale's charset and without colour sequences, so that a log keeps them
// and the screen still shows them.
#pragma once

#include <cstddef>

namespace zeb {

// CP932 bytes; the SGR sequences of the standard streams select colours.
void write_error_output(const char* bytes, std::size_t count);
void error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the copy goes: fd, or nowhere for -1 (the start: tests and a
// program without a terminal draw only).
void copy_error_output_to(int fd);

// True when both descriptors are open on the same terminal device.
bool same_terminal(int fd, int other_fd);

} // namespace zeb
