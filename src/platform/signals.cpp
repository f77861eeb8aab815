// The signal handlers, and what they leave for the key wait. A handler only
// notes, wakes the key wait through a self-pipe, or gives the terminal back.
#include "platform/signals.h"

#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace zeb {

namespace {

volatile std::sig_atomic_t size_changes = 0;
volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t ending_noted = 0;  // note_ending_signals(true)
volatile std::sig_atomic_t saves_running = 0; // hold_ending_signals without its release
int wake_pipe[2] = {-1, -1};                  // the self-pipe that wakes the key wait

// Set before a byte goes into the pipe, so that the key wait reads the pipe
// only when a signal came (the pipe's byte wakes a wait that is under way).
volatile std::sig_atomic_t wake_pending = 0;

void wake() {
    wake_pending = 1;
    if (wake_pipe[1] < 0) return;
    [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], "", 1); // full: a wake is pending anyway
}

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE,  SIGILL};
struct sigaction previous_actions[sizeof fatal_signals / sizeof fatal_signals[0]];

bool is_ending(int signal_number) {
    return signal_number == SIGHUP || signal_number == SIGTERM || signal_number == SIGQUIT;
}

// The ending signals, while they are noted: the first is noted for the key
// loop; a second SIGHUP is the same hang-up told again; a second SIGTERM or
// SIGQUIT during a save waits with the first for the end of the save. The
// rest, and a SIGTERM or SIGQUIT that insists at any other time: give the
// terminal back, then let the signal do what it did before us (end the
// process, or a sanitizer's report).
void on_fatal_signal(int signal_number) {
    int saved = errno;
    if (is_ending(signal_number) && ending_noted &&
        (ending_signal == 0 || signal_number == SIGHUP || saves_running > 0)) {
        if (ending_signal == 0) ending_signal = signal_number;
        wake();
        errno = saved;
        return;
    }
    restore_terminal();
    errno = saved;
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        if (fatal_signals[i] == signal_number)
            sigaction(signal_number, &previous_actions[i], nullptr);
    std::raise(signal_number);
}

void on_resize(int) {
    int saved = errno;
    size_changes = size_changes + 1;
    wake();
    errno = saved;
}

// A stop (SIGTSTP: a job-control shell, or kill): the terminal goes back
// to the user as at the end, the process stops, and once it is continued
// the terminal is taken again. SIGCONT then asks for a repaint. While a
// shell runs the terminal is the user's already and is left alone.
void on_stop(int) {
    int saved = errno;
    const bool ours = give_back_for_stop();
    struct sigaction stop {
    }, ours_action{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours_action);
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
    std::raise(SIGTSTP); // stopped here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
    sigaction(SIGTSTP, &ours_action, nullptr);
    if (ours) take_back_after_stop();
    errno = saved;
}

// Continued after any stop: what the terminal shows may have changed (a
// shell wrote on it, the window was resized meanwhile), so the console
// takes it as a new size and draws everything again.
void on_continue(int signal_number) {
    on_resize(signal_number);
}

} // namespace

void install_signal_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    action.sa_handler = on_fatal_signal;
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i) {
        // The handler puts the earlier action back itself before it raises
        // again; the ending signals may have to be caught more than once.
        action.sa_flags = is_ending(fatal_signals[i]) ? 0 : SA_RESETHAND;
        sigaction(fatal_signals[i], &action, &previous_actions[i]);
        if (previous_actions[i].sa_handler == SIG_IGN) // nohup and the like: keep ignoring it
            sigaction(fatal_signals[i], &previous_actions[i], nullptr);
    }
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
    struct sigaction before {};
    sigaction(SIGTSTP, nullptr, &before);
    if (before.sa_handler != SIG_IGN) { // started without job control: stays so
        action.sa_handler = on_stop;
        sigaction(SIGTSTP, &action, nullptr);
    }
    // A terminal that went away must not kill the editor in the middle of a
    // write, nor a file-size limit in the middle of a save: the write fails
    // (EPIPE, EFBIG) and is reported or dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C is a key in raw mode; an interrupt from outside is no reason
    // to drop the text.
    std::signal(SIGINT, SIG_IGN);
}

unsigned terminal_size_changes() {
    return static_cast<unsigned>(size_changes);
}

void note_ending_signals(bool on) {
    ending_noted = on ? 1 : 0;
}

int pending_ending_signal() {
    return ending_signal;
}

void note_terminal_gone() {
    if (ending_signal == 0) ending_signal = SIGHUP;
}

void hold_ending_signals() {
    saves_running = saves_running + 1;
}

void release_ending_signals() {
    if (saves_running > 0) saves_running = saves_running - 1;
}

int signal_wake_fd() {
    return wake_pipe[0];
}

void drain_signal_wake() {
    if (wake_pipe[0] < 0 || !wake_pending) return;
    wake_pending = 0; // a signal from here on writes a byte that is read next time
    char bytes[64];
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace zeb
