// A pseudo-terminal of a test's own: the terminal the code under test takes
// (the slave side) and the user's side of it (the master), and the same
// taken as the editor takes its terminal, for tests of raw mode and of the
// signal handlers that come with it.
#pragma once

#include "platform/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zeb::test {

// The exit status of a process that could not have its pseudo-terminal:
// neither a result a child's test body gives nor 255, the status of a child
// that a signal ended, which many tests expect.
constexpr int no_terminal_status = 125;

// Opened at construction, both sides closed at the end. A test cannot go on
// without one, so a failure to open it ends the process at once with the
// reason and no_terminal_status.
struct pseudo_terminal {
    pseudo_terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("open");
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) fail("open the terminal side of");
    }
    ~pseudo_terminal() {
        close(slave);
        close(master);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "cannot %s a pseudo-terminal: %s\n", what, std::strerror(errno));
        std::_Exit(no_terminal_status);
    }

    int master, slave;
};

// A pseudo-terminal whose slave side is taken in raw mode (take_terminal),
// so that the terminal's signal handlers are in place, and whose master
// side does not block; given back (restore_terminal) at the end.
struct taken_terminal : pseudo_terminal {
    taken_terminal() {
        if (!take_terminal(slave, slave)) fail("take");
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~taken_terminal() { restore_terminal(); }
};

} // namespace zeb::test
