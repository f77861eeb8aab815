// The terminal itself: raw mode, its size, and giving it back to the user on
// every way out of the program. The only file that knows termios; the
// signals that end, stop or resize the program are signals.h's, which the
// first take_terminal installs.
#pragma once

#include "platform/console.h"

#include <cstddef>

namespace zeb {

// True when standard input and standard output are both terminals.
bool terminals_attached();

// The size of the terminal behind fd (TIOCGWINSZ). False when it has none.
bool terminal_size(int fd, screen_size& size);

// Put the terminal behind in_fd into raw mode (no echo, no line editing, no
// signals or flow control from keys: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q
// arrive as bytes) and arrange that the user's mode comes back on every way
// out. out_fd receives the sequences that reset the terminal's modes. False
// when in_fd is not a terminal (nothing is changed then).
bool take_terminal(int in_fd, int out_fd);

// In raw mode a read of the terminal waits at most a round for its first
// byte, and returns empty when none came (VMIN 0, VTIME): a key costs the
// key wait one read, with no poll before it, and the wait still looks for
// signals and deadlines at the end of each round. The kernel's timer may end
// a round a little late (an eighth, and a tick) or a tick early.
constexpr int raw_read_round_ms = 400;

// True when fd is the terminal taken, in raw mode now (not lent, not given
// back): a read of it then waits for a round at most.
bool reads_in_rounds(int fd);

// Put the user's own mode back for a while (a shell runs); the cursor stays.
void lend_terminal();
// Raw mode again after lend_terminal.
void retake_terminal();

// Give the terminal back for good: the user's mode, normal colours and
// keypad, the whole screen as scroll region, and the cursor at column 1 of
// the bottom row; the screen is left as it is. Does nothing when the
// terminal was not taken or was given back already. Never waits long for a
// terminal that takes no output (see write_without_waiting), and gives the
// mode back from a background process group too. Safe in a signal handler.
void restore_terminal();

// Write bytes to fd as far as it takes them within half a second: a
// terminal that takes no output (held by XOFF, a reader that stopped) must
// not hold the end of the program, nor may a shell that took the
// terminal's foreground stop it (SIGTTOU). Safe in a signal handler.
void write_without_waiting(int fd, const char* bytes, std::size_t count);

// The row count restore_terminal uses for the bottom row.
void set_terminal_rows(int rows);

// For a stop (SIGTSTP) only, and safe in its handler: give the terminal
// back as restore_terminal does, but keep it ours; true when it was ours
// (taken and not lent). take_back_after_continue puts raw mode back after
// the process is continued from any stop, when the terminal still is ours:
// whoever stopped it, the shell may have put its own mode on it meanwhile.
bool give_back_for_stop();
void take_back_after_continue();

} // namespace zeb
