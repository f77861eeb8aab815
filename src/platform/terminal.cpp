// Raw mode and its undoing. Everything restore_terminal sends is built in
// advance, so that a signal handler only calls tcsetattr, fcntl, poll and
// write.
#include "platform/terminal.h"

#include "platform/signals.h"
#include "platform/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zeb {

namespace {

struct terminal_state {
    bool taken = false;   // raw mode set and not given back for good
    bool lent = false;    // the user's mode is back for a while
    bool raw_set = false; // raw mode took, the last time it was set
    int in_fd = -1;       // the terminal's input
    int out_fd = -1;      // where the mode-resetting sequences go
    termios user_mode{};  // the mode the user had before
    termios raw_mode{};   // ours
    char farewell[64] = {};
    std::size_t farewell_length = 0;
};

terminal_state term;
// Normal colours, no synchronized update pending, cursor keys and keypad
// back to normal mode. The cursor stays where it is.
constexpr char reset_modes[] = "\x1b[?2026l\x1b[m\x1b[?1l\x1b>";

// Mode changes take effect at once: waiting for the output to drain would
// wait for ever on a terminal that takes none. False when the terminal
// refused the mode.
bool set_mode(const termios& mode) {
    int result;
    while ((result = tcsetattr(term.in_fd, TCSANOW, &mode)) < 0 && errno == EINTR) {
    }
    return result == 0;
}

void set_raw_mode() {
    term.raw_set = set_mode(term.raw_mode);
}

// While the terminal is given back, SIGTTOU stops nothing: a shell the user
// started may hold the terminal's foreground (the program is in the
// background then), where a change of mode, and a write with TOSTOP set,
// would otherwise stop the program before it could end.
struct terminal_stops_blocked {
    terminal_stops_blocked() {
        sigset_t stop_at_terminal;
        sigemptyset(&stop_at_terminal);
        sigaddset(&stop_at_terminal, SIGTTOU);
        sigprocmask(SIG_BLOCK, &stop_at_terminal, &before);
    }
    ~terminal_stops_blocked() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
};

void give_back_mode() {
    const terminal_stops_blocked background_too;
    set_mode(term.user_mode);
}

long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void restore_at_exit() {
    restore_terminal();
}

} // namespace

bool reads_in_rounds(int fd) {
    return term.taken && !term.lent && term.raw_set && fd == term.in_fd;
}

bool terminals_attached() {
    return isatty(0) && isatty(1);
}

bool terminal_size(int fd, screen_size& size) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) < 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    size = {ws.ws_row, ws.ws_col};
    return true;
}

bool take_terminal(int in_fd, int out_fd) {
    termios mode{};
    if (!isatty(in_fd) || tcgetattr(in_fd, &mode) < 0) return false;
    static bool handlers_installed = false;
    term.in_fd = in_fd;
    term.out_fd = out_fd;
    term.user_mode = mode;
    mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    mode.c_oflag &= ~OPOST;
    mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~(CSIZE | PARENB);
    mode.c_cflag |= CS8;
    static_assert(raw_read_round_ms % 100 == 0 && raw_read_round_ms / 100 <= 255);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = raw_read_round_ms / 100; // in tenths of a second
    term.raw_mode = mode;
    if (!handlers_installed) {
        install_signal_handlers();
        std::atexit(restore_at_exit);
    }
    handlers_installed = true;
    set_terminal_rows(24);
    set_raw_mode();
    term.taken = true;
    term.lent = false;
    return true;
}

void set_terminal_rows(int rows) {
    // Whole-screen scrolling again, and the cursor to the bottom row; what
    // the editor showed stays as it was.
    int n = std::snprintf(term.farewell, sizeof term.farewell, "%s\x1b[r\x1b[%dH", reset_modes,
                          rows > 0 ? rows : 1);
    term.farewell_length = n > 0 ? static_cast<std::size_t>(n) : 0;
}

void write_without_waiting(int fd, const char* bytes, std::size_t count) {
    const terminal_stops_blocked background_too;
    constexpr int longest_wait_ms = 500;
    struct until_the_deadline final : write_patience {
        long long deadline = now_ms() + longest_wait_ms;
        bool wait_for_room(int held) const override {
            const long long left = deadline - now_ms();
            if (left <= 0) return false;
            pollfd room{held, POLLOUT, 0};
            ::poll(&room, 1, static_cast<int>(left));
            return true;
        }
    } const patience;
    const int flags = fcntl(fd, F_GETFL);
    const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    write_all(fd, bytes, count, patience);
    if (blocking) fcntl(fd, F_SETFL, flags);
}

void lend_terminal() {
    if (!term.taken || term.lent) return;
    write_all(term.out_fd, reset_modes, sizeof reset_modes - 1);
    set_mode(term.user_mode);
    term.lent = true;
}

void retake_terminal() {
    if (!term.taken || !term.lent) return;
    set_raw_mode();
    term.lent = false;
}

void restore_terminal() {
    if (!term.taken) return;
    term.taken = false;
    write_without_waiting(term.out_fd, term.farewell, term.farewell_length);
    give_back_mode();
}

bool give_back_for_stop() {
    const bool ours = term.taken && !term.lent;
    if (ours) {
        write_without_waiting(term.out_fd, term.farewell, term.farewell_length);
        give_back_mode();
    }
    return ours;
}

void take_back_after_continue() {
    if (term.taken && !term.lent) set_raw_mode();
}

} // namespace zeb
