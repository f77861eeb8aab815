// The signal handlers, and what they leave for the key wait. A handler only
// notes and wakes the key wait, or, for an end that cannot wait, gives the
// terminal back, runs the crash step and lets the signal end the process.
#include "platform/signals.h"

#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zeb {

namespace {

volatile std::sig_atomic_t size_changes = 0;
volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t ending_noted = 0;   // note_ending_signals(true)
volatile std::sig_atomic_t saves_running = 0;  // hold_ending_signals without its release
volatile std::sig_atomic_t ending_at_once = 0; // end_at_once under way
int wake_fd = -1;                              // the eventfd that wakes the key wait
void (*crash_step)(int) = nullptr;

// Set before the wake descriptor is written, so that the key wait reads it
// only when a signal came (its count wakes a wait that is under way).
volatile std::sig_atomic_t wake_pending = 0;

void wake() {
    wake_pending = 1;
    if (wake_fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof one);
}

// Signals whose default ends the process and that only tell the program to
// end: the key loop keeps the text first. The real-time signals join them.
constexpr int ending_signals[] = {SIGHUP,    SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals that a fault of the program raises (or abort): nothing of the
// program may run after one but the crash step. Sent by another process,
// each is an ending like the others.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The actions before ours, given back when a signal is to end the process
// (SIG_DFL, or a sanitizer's report).
struct sigaction previous_actions[NSIG];

bool is_fault(int signal_number) {
    for (int fault : fault_signals)
        if (fault == signal_number) return true;
    return false;
}

// Sent by another process with kill or sigqueue, not raised by the kernel
// for a fault nor by the program itself (abort, raise).
bool sent_from_outside(const siginfo_t* info) {
    return info && info->si_code <= 0 && info->si_pid != ::getpid();
}

// The end that cannot wait: the terminal back, the crash step (once, and
// only while no fault can call it again), then the signal with the action
// it had before ours. The signal is blocked while its handler runs, so it
// ends the process as the handler returns.
void end_at_once(int signal_number) {
    restore_terminal();
    for (int fault : fault_signals) sigaction(fault, &previous_actions[fault], nullptr);
    if (crash_step && !ending_at_once) {
        ending_at_once = 1;
        crash_step(signal_number);
    }
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    std::raise(signal_number);
}

// While endings are noted, the first is noted for the key loop; a second
// SIGHUP is the same hang-up told again; a second ending during a save
// waits with the first for the end of the save. The rest, and any ending
// that insists at another time, end at once.
void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
    const int saved = errno;
    const bool ending = !is_fault(signal_number) || sent_from_outside(info);
    if (ending && ending_noted &&
        (ending_signal == 0 || signal_number == SIGHUP || saves_running > 0)) {
        if (ending_signal == 0) ending_signal = signal_number;
        wake();
    } else {
        end_at_once(signal_number);
    }
    errno = saved;
}

void on_resize(int) {
    const int saved = errno;
    size_changes = size_changes + 1;
    wake();
    errno = saved;
}

void on_child(int) {
    const int saved = errno;
    wake();
    errno = saved;
}

// A stop (SIGTSTP: a job-control shell, or kill): the terminal goes back
// to the user as at the end and the process stops; SIGCONT takes it again.
// While a shell runs the terminal is the user's already and is left alone.
void on_stop(int) {
    const int saved = errno;
    give_back_for_stop();
    struct sigaction stop {
    }, ours{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
    std::raise(SIGTSTP); // stopped here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    errno = saved;
}

// Continued after any stop, ours or one sent from outside (SIGSTOP), after
// which the shell may have put its own mode on the terminal: raw mode
// again, and what the terminal shows may have changed (a shell wrote on it,
// the window was resized meanwhile), so the console takes it as a new size
// and draws everything again.
void on_continue(int signal_number) {
    const int saved = errno;
    take_back_after_continue();
    errno = saved;
    on_resize(signal_number);
}

// The descriptor that wakes the key wait, or -1 when making it would leave
// no descriptor for a file (a small ulimit -n): the key wait then looks
// again after each signal's interruption.
int make_wake_fd() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return -1;
    const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        ::close(fd);
        return -1;
    }
    ::close(spare);
    return fd;
}

void catch_signal(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    sigfillset(&action.sa_mask); // a handler runs whole: no other signal cuts into it
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigaction(signal_number, &action, &previous_actions[signal_number]);
    if (previous_actions[signal_number].sa_handler == SIG_IGN) // nohup and the like
        sigaction(signal_number, &previous_actions[signal_number], nullptr);
}

} // namespace

void install_signal_handlers() {
    wake_fd = make_wake_fd();
    for (int signal_number : ending_signals) catch_signal(signal_number, on_fatal_signal);
    for (int signal_number : fault_signals) catch_signal(signal_number, on_fatal_signal);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        catch_signal(signal_number, on_fatal_signal);
    // No handler restarts the call it cut into (no SA_RESTART, as for the
    // endings): the key wait's read of the terminal, which would otherwise
    // begin its round anew, returns EINTR and looks at once at what came.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = on_child;
    action.sa_flags = SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
    action.sa_flags = 0;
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

void set_crash_step(void (*step)(int signal_number)) {
    crash_step = step;
}

int signal_wake_fd() {
    return wake_fd;
}

void drain_signal_wake() {
    if (wake_fd < 0 || !wake_pending) return;
    wake_pending = 0; // a signal from here on counts again and is read next time
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(wake_fd, &count, sizeof count);
}

void wait_for_signal(int timeout_ms) {
    constexpr int longest_blind_wait_ms = 20;
    pollfd wake_up{wake_fd, POLLIN, 0};
    if (wake_fd >= 0) {
        ::poll(&wake_up, 1, timeout_ms);
    } else {
        const bool longer = timeout_ms < 0 || timeout_ms > longest_blind_wait_ms;
        ::poll(nullptr, 0, longer ? longest_blind_wait_ms : timeout_ms);
    }
}

} // namespace zeb
