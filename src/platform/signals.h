// The signals: the ones that end the program (SIGTERM, SIGHUP, SIGQUIT and
// the crash signals) give the terminal back first; a stop (SIGTSTP) gives it
// back and takes it again when continued; a change of size is counted. A
// handler only notes what came: the key wait returns it, and the key loop
// acts on it. The only file that knows signal handlers.
//
// Once the terminal is taken, SIGINT, SIGPIPE and SIGXFSZ are ignored: an
// interrupt from outside does not drop the text (Ctrl-C is a key), and a
// write to a terminal gone or past a file-size limit fails with an error
// (EPIPE, EFBIG) that the writer reports, instead of killing the editor in
// the middle of a save. Once continued after a stop, the console draws
// everything anew at the next wait for a key, as after a change of size.
#pragma once

namespace zeb {

// Install the handlers (once; take_terminal does it). The self-pipe that
// wakes the key wait is made here.
void install_signal_handlers();

// How many times the terminal's size has changed (SIGWINCH), or the process
// was continued after a stop (SIGCONT: what the terminal shows is not known
// then), since the start. The one way to notice a new size: each reader
// compares it with the count it saw last.
unsigned terminal_size_changes();

// Whether SIGHUP, SIGTERM and SIGQUIT are noted (on, from start-up on) or
// give the terminal back and end the program at once (off, the default).
// Noted, the first of them waits until the key loop acts on it with the text
// between two edits; meanwhile every wait for a key returns it. A SIGTERM or
// SIGQUIT that comes while one waits still ends the program at once (the
// user insists), except during a save (below); a second SIGHUP is only the
// same hang-up told again (by the shell and by the kernel) and changes
// nothing.
void note_ending_signals(bool on);

// The SIGHUP, SIGTERM or SIGQUIT waiting for the key loop; 0 when none.
int pending_ending_signal();

// The terminal's input has ended (it hung up): noted as a SIGHUP is.
void note_terminal_gone();

// A save under way: between hold and release, a SIGTERM or SIGQUIT that
// insists does not end the program at once, since that would leave neither
// the new text on disk nor an emergency file. The save goes on, and the
// ending it found waiting is acted on at the key loop's next wait, as any
// other. Holds nest.
void hold_ending_signals();
void release_ending_signals();

// hold_ending_signals for the life of a scope.
struct ending_signals_held {
    ending_signals_held() { hold_ending_signals(); }
    ~ending_signals_held() { release_ending_signals(); }
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;
};

// Readable whenever a signal above (or SIGWINCH, SIGCONT) has arrived since the last
// drain_signal_wake(); poll it with the terminal's input. -1 before the
// terminal is taken.
int signal_wake_fd();
void drain_signal_wake();

} // namespace zeb
