// The signals: the ones that end the program (SIGTERM, SIGHUP, SIGQUIT and
// the crash signals) give the terminal back first; a stop (SIGTSTP) gives it
// back and takes it again when continued; a change of size is counted. The
// only file that knows signal handlers.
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

} // namespace zeb
