// The signals. Every signal whose default would end the process is caught
// (SIGKILL and SIGSTOP cannot be): an ending (SIGHUP, SIGTERM, SIGQUIT, the
// user, timer and resource signals, SIGIO, SIGPWR, the real-time signals,
// and a fault signal that another process sent) is noted, the key wait
// returns it, and the key loop saves the text and ends with 128 + its
// number. A fault of the program's own (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS raised by the program) cannot wait: the terminal
// is given back at once, the crash step saves the text with
// async-signal-safe calls only, and the signal then ends the process. A
// stop (SIGTSTP) gives the terminal back; every continue (SIGCONT) takes it
// again; a change of size is counted. No handler restarts the call it cut
// into: a call that waits (the key wait's read, a write to a full terminal)
// fails with EINTR, and its caller looks again. The only file that knows
// signal handlers.
//
// Once the terminal is taken, SIGINT, SIGPIPE and SIGXFSZ are ignored: an
// interrupt from outside does not drop the text (Ctrl-C is a key), and a
// write to a terminal gone or past a file-size limit fails with an error
// (EPIPE, EFBIG) that the writer reports, instead of killing the editor in
// the middle of a save. Once continued after a stop, the console draws
// everything anew at the next wait for a key, as after a change of size.
#pragma once

namespace zeb {

// Install the handlers (once; take_terminal does it). The descriptor that
// wakes the key wait is made here, unless it would take the last
// descriptor a file could have.
void install_signal_handlers();

// How many times the terminal's size has changed (SIGWINCH), or the process
// was continued after a stop (SIGCONT: what the terminal shows is not known
// then), since the start. The one way to notice a new size: each reader
// compares it with the count it saw last.
unsigned terminal_size_changes();

// Whether the endings are noted (on, from start-up on) or end the program
// at once as a fault does (off, the default). Noted, the first of them
// waits until the key loop acts on it with the text between two edits;
// meanwhile every wait for a key returns it. An ending that comes while one
// waits ends the program at once as a fault does (the user insists), except
// during a save (below); a second SIGHUP is only the same hang-up told
// again (by the shell and by the kernel) and changes nothing.
void note_ending_signals(bool on);

// The ending waiting for the key loop; 0 when none.
int pending_ending_signal();

// The terminal's input has ended (it hung up): noted as a SIGHUP is.
void note_terminal_gone();

// A save under way: between hold and release, an ending that insists does
// not end the program at once, since that would leave neither the new text
// on disk nor an emergency file. The save goes on, and the ending it found
// waiting is acted on at the key loop's next wait, as any other. Holds nest.
void hold_ending_signals();
void release_ending_signals();

// hold_ending_signals for the life of a scope.
struct ending_signals_held {
    ending_signals_held() { hold_ending_signals(); }
    ~ending_signals_held() { release_ending_signals(); }
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;
};

// What the program does when it must end at once (a fault, an ending that
// insists), once the terminal is given back and before the signal ends the
// process: step is called with the signal's number, in the signal handler,
// and may use async-signal-safe calls only. nullptr: nothing.
void set_crash_step(void (*step)(int signal_number));

// Readable whenever a signal above (or SIGWINCH, SIGCONT, SIGCHLD) has
// arrived since the last drain_signal_wake(); poll it with the terminal's
// input. -1 before the terminal is taken, and when no descriptor was left
// for it.
int signal_wake_fd();
void drain_signal_wake();

// Wait until a signal above comes (a child's end among them), or at most
// timeout_ms (-1: no limit). Without the wake descriptor a wait lasts at
// most 20 ms, so that the caller looks again.
void wait_for_signal(int timeout_ms);

} // namespace zeb
