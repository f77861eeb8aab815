// The terminal itself: raw mode, its size, and giving it back to the user on
// every way out of the program (normal end, SIGTERM, SIGHUP, SIGQUIT and the
// crash signals) and for every stop (SIGTSTP). The only file that knows
// termios and signals.
//
// Once the terminal is taken, SIGINT, SIGPIPE and SIGXFSZ are ignored: an
// interrupt from outside does not drop the text (Ctrl-C is a key), and a
// write to a terminal gone or past a file-size limit fails with an error
// (EPIPE, EFBIG) that the writer reports, instead of killing the editor in
// the middle of a save. A SIGTSTP gives the terminal back and stops; once
// continued, the terminal is taken again and the console draws everything
// anew at the next wait for a key, as after a change of size.
#pragma once

#include "platform/console.h"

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

// Put the user's own mode back for a while (a shell runs); the cursor stays.
void lend_terminal();
// Raw mode again after lend_terminal.
void retake_terminal();

// Give the terminal back for good: the user's mode, normal colours and
// keypad, the whole screen as scroll region, and the cursor at column 1 of
// the bottom row; the screen is left as it is. Does nothing when the terminal was not taken or was
// given back already. Safe in a signal handler.
void restore_terminal();

// The row count restore_terminal uses for the bottom row.
void set_terminal_rows(int rows);

// True once after each change of the terminal's size (SIGWINCH): the
// console's own record.
bool terminal_resized();

// How many times the terminal's size has changed (SIGWINCH) since the
// start; each reader compares it with the count it saw last.
unsigned terminal_size_changes();

// What the program does when SIGHUP, SIGTERM or SIGQUIT arrives, or the
// terminal's input ends: the handler runs later, outside the signal, at the
// next wait for a key (the text is then in a consistent state), and must end
// the process. Without a handler (null), such a signal gives the terminal
// back and ends the program at once. With one, a SIGTERM or SIGQUIT that
// comes while one of them waits for the handler still ends the program at
// once (the user insists), except during a save (below); a second SIGHUP is
// only the same hang-up told again (by the shell and by the kernel) and
// changes nothing.
using ending_handler = void (*)(int signal_number);
void set_ending_handler(ending_handler handler);

// The SIGHUP, SIGTERM or SIGQUIT waiting for the ending handler; 0 when none.
int pending_ending_signal();

// Run the ending handler for signal_number with SIGHUP, SIGTERM and SIGQUIT
// blocked; without a handler, end the process with status 1.
[[noreturn]] void end_for_signal(int signal_number);

// A save under way: between hold and release, a SIGTERM or SIGQUIT that
// insists does not end the program at once, since that would leave neither
// the new text on disk nor an emergency file. The save goes on; the release
// of the last hold then runs the ending handler (which keeps the text if the
// save did not) and does not return. Holds nest. The first ending signal
// still waits for the next wait for a key, which a save that asks something
// reaches.
void hold_ending_signals();
void release_ending_signals();

// hold_ending_signals for the life of a scope. Its end may end the process
// (through end_process, which a test's exit handler turns into an exception;
// none is thrown while another is on its way).
struct ending_signals_held {
    ending_signals_held() { hold_ending_signals(); }
    ~ending_signals_held() noexcept(false);
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;
};

// Readable whenever a signal above (or SIGWINCH, SIGCONT) has arrived since the last
// drain_signal_wake(); poll it with the terminal's input. -1 before the
// terminal is taken.
int signal_wake_fd();
void drain_signal_wake();

// What the program does when the terminal's size changed (null: nothing
// beyond the console's own redraw). Run by the terminal keyboard while it
// waits for a key.
using resize_handler = void (*)();
void set_resize_handler(resize_handler handler);
resize_handler current_resize_handler();

// Start-up: when standard input and output are terminals, take the terminal
// and install the terminal console (on fd 1, at the terminal's size) and the
// terminal keyboard (fd 0). The console is flushed and the terminal restored
// by end_process and at exit. False, with nothing changed, when either
// stream is not a terminal.
bool start_terminal();

} // namespace zeb
