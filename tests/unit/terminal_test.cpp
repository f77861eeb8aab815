// Raw mode on a pseudo-terminal, and the user's mode given back.
#include "platform/terminal.h"

#include "pseudo_terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zeb {
namespace {

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

TEST(terminal, raw_mode_and_every_way_back) {
    test::pseudo_terminal terminal;
    const int master = terminal.master, slave = terminal.slave;
    fcntl(master, F_SETFL, O_NONBLOCK);
    termios user{}, now{};
    ASSERT_EQ(tcgetattr(slave, &user), 0);
    screen_size size{};
    EXPECT_TRUE(terminal_size(slave, size) || size.rows == 0); // a new pty may report 0 x 0

    ASSERT_TRUE(take_terminal(slave, slave));
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (IXON | ICRNL), 0u); // Ctrl-S, Ctrl-Q and CR arrive as typed
    // A read takes what came, and comes back empty after a round without.
    EXPECT_EQ(now.c_cc[VMIN], 0);
    EXPECT_EQ(now.c_cc[VTIME] * 100, raw_read_round_ms);
    char byte;
    EXPECT_EQ(read(slave, &byte, 1), 0);
    EXPECT_TRUE(reads_in_rounds(slave));

    lend_terminal();
    tcgetattr(slave, &now);
    EXPECT_TRUE(same_mode(now, user));
    EXPECT_FALSE(reads_in_rounds(slave)) << "the user's mode reads as the user set it";
    retake_terminal();
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag & ICANON, 0u);
    EXPECT_TRUE(reads_in_rounds(slave));

    set_terminal_rows(30);
    restore_terminal();
    tcgetattr(slave, &now);
    EXPECT_TRUE(same_mode(now, user));
    EXPECT_FALSE(reads_in_rounds(slave));
    restore_terminal(); // once given back, nothing more is sent
    // Everything the terminal was sent; it may come out of the pty in parts.
    std::string sent;
    char bytes[256];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, sent.empty() ? 1000 : 50) <= 0) break;
        ssize_t n = read(master, bytes, sizeof bytes);
        if (n <= 0) break;
        sent.append(bytes, static_cast<std::size_t>(n));
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.find("\x1b[?1l\x1b>"), std::string::npos); // keypad and cursor keys
    EXPECT_NE(sent.find("\x1b[m"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - 5), "\x1b[30H"); // the cursor to the bottom row
    EXPECT_EQ(sent.find("\x1b[30H"), sent.size() - 5);
}

TEST(terminal, a_signal_that_ends_the_program_gives_the_mode_back) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(signal_number);
        test::pseudo_terminal pty;
        termios user{}, after{};
        tcgetattr(pty.slave, &user);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!take_terminal(pty.slave, pty.slave)) _exit(3);
            std::raise(signal_number);
            _exit(4); // the signal did not end the program
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal_number);
        }
        tcgetattr(pty.slave, &after);
        EXPECT_TRUE(same_mode(after, user));
    }
}

TEST(terminal, a_pipe_is_not_taken) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(take_terminal(fds[0], fds[1]));
    screen_size size{};
    EXPECT_FALSE(terminal_size(fds[1], size));
    close(fds[0]);
    close(fds[1]);
}

} // namespace
} // namespace zeb
