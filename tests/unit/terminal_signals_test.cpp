// The terminal keyboard's wait: woken by signals, never ended by one that
// only interrupts it, holding keys back from a screen too small to use; and
// the terminal console's writes to a terminal that is slow or gone.
#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "platform/terminal_keyboard.h"

#include "platform/process.h"
#include "platform/virtual_console.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace zeb {
namespace {

// A pseudo-terminal whose slave side is taken in raw mode, so that the
// terminal's signal handlers are in place; given back at the end.
struct taken_pty {
    taken_pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0 || !take_terminal(slave, slave)) std::abort();
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~taken_pty() {
        restore_terminal();
        close(slave);
        close(master);
    }
    int master, slave;
};

class keyboard_wait : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(bell), 0);
        install_console(&screen);
        keys = std::make_unique<terminal_keyboard>(input[0], bell[1], "xterm-256color");
    }
    void TearDown() override {
        set_resize_handler(nullptr);
        set_ending_handler(nullptr);
        set_exit_handler(nullptr);
        install_console(nullptr);
        for (int fd : {input[0], input[1], bell[0], bell[1]})
            if (fd >= 0) close(fd);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(input[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int input[2], bell[2];
    virtual_console screen{5, 20};
    std::unique_ptr<terminal_keyboard> keys;
};

int resizes_seen = 0;
void count_resize() {
    ++resizes_seen;
}

TEST_F(keyboard_wait, a_new_size_runs_the_resize_handler_once_before_the_next_key) {
    taken_pty pty;
    resizes_seen = 0;
    set_resize_handler(count_resize);
    std::raise(SIGWINCH);
    std::raise(SIGWINCH); // two before a look: one repaint is enough
    type("a");
    EXPECT_EQ(keys->next_event(-1).bytes[0], 'a');
    EXPECT_EQ(resizes_seen, 1);
    type("b");
    EXPECT_EQ(keys->next_event(-1).bytes[0], 'b');
    EXPECT_EQ(resizes_seen, 1) << "no change since";
}

void no_op(int) {}

TEST_F(keyboard_wait, a_signal_in_the_middle_of_a_wait_does_not_end_it) {
    taken_pty pty; // the self-pipe
    struct sigaction action {
    }, before{};
    action.sa_handler = no_op; // no SA_RESTART: poll and read fail with EINTR
    sigaction(SIGUSR1, &action, &before);
    pthread_t waiter = pthread_self();
    std::thread interrupter([&] {
        for (int i = 0; i < 5; ++i) {
            usleep(20000);
            pthread_kill(waiter, SIGUSR1);
            pthread_kill(waiter, SIGWINCH);
        }
        type("k");
    });
    key_event e = keys->next_event(-1);
    interrupter.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(e.type, key_event::kind::text);
    EXPECT_EQ(e.bytes[0], 'k');
}

int ended_by = 0;
[[noreturn]] void throw_ending(int signal_number) {
    ended_by = signal_number;
    throw process_ended{128 + signal_number};
}

TEST_F(keyboard_wait, input_that_ends_runs_the_ending_handler_as_a_hang_up) {
    set_ending_handler(throw_ending);
    close(input[1]);
    input[1] = -1;
    ended_by = 0;
    EXPECT_THROW(keys->next_event(-1), process_ended);
    EXPECT_EQ(ended_by, SIGHUP);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGHUP)) << "the signals work again after the handler";
}

TEST_F(keyboard_wait, a_screen_of_one_row_takes_no_keys_until_it_grows) {
    screen.resize(1, 20);
    type("z");
    EXPECT_EQ(keys->next_event(30).type, key_event::kind::none);
    screen.resize(2, 20);
    EXPECT_EQ(keys->next_event(30).bytes[0], 'z') << "the key waited";
}

// The ending signals in a child, whose pending signal cannot reach the other
// tests: the first waits for the key wait and its handler; a SIGTERM after
// it ends the program at once, a hang-up told twice does not.
TEST(ending_signals, wait_for_the_key_wait_and_only_an_insisting_sigterm_ends_at_once) {
    int status = test::in_child([] {
        taken_pty pty;
        virtual_console screen{5, 20};
        install_console(&screen);
        int fds[2];
        if (pipe(fds) != 0) return 2;
        terminal_keyboard keys(fds[0], fds[1], "xterm");
        set_ending_handler([](int signal_number) {
            restore_terminal();
            _exit(signal_number == SIGTERM ? 40 : 41);
        });
        std::raise(SIGTERM);
        if (pending_ending_signal() != SIGTERM) return 3; // handled later, not here
        keys.next_event(-1);
        return 4;
    });
    EXPECT_EQ(status, 40);

    for (int second : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(second);
        status = test::in_child([second] {
            taken_pty pty;
            virtual_console screen{5, 20};
            install_console(&screen);
            int fds[2];
            if (pipe(fds) != 0) return 2;
            terminal_keyboard keys(fds[0], fds[1], "xterm");
            set_ending_handler([](int signal_number) { _exit(signal_number == SIGHUP ? 5 : 6); });
            std::raise(SIGHUP);
            std::raise(second);
            keys.next_event(-1);
            return 7;
        });
        EXPECT_EQ(status, second == SIGHUP ? 5 : 255);
    }
}

TEST(terminal_writes, a_reader_that_went_away_does_not_end_the_program) {
    int status = test::in_child([] {
        taken_pty pty; // SIGPIPE ignored from here on
        int fds[2];
        if (pipe(fds) != 0) return 2;
        close(fds[0]);
        terminal_console console(fds[1], 3, 10);
        console.write("abc", 3);
        console.flush();
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(terminal_writes, a_frame_larger_than_the_terminal_takes_at_once_arrives_whole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    fcntl(fds[1], F_SETFL, O_NONBLOCK); // writes come back short, then EAGAIN
    std::string received;
    std::thread reader([&] {
        char bytes[512];
        ssize_t n;
        while ((n = read(fds[0], bytes, sizeof bytes)) > 0) {
            received.append(bytes, static_cast<std::size_t>(n));
            usleep(200);
        }
    });
    {
        terminal_console console(fds[1], 50, 100);
        const std::string row(100, 'w');
        for (int r = 1; r <= 50; ++r) {
            console.move_to(1, r);
            console.write(row.data(), row.size());
        }
        console.flush();
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(std::count(received.begin(), received.end(), 'w'), 50 * 100);
}

TEST(terminal_writes, a_new_size_keeps_a_prompt_window_and_its_cursor_where_they_fit) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    terminal_console console(fds[1], 10, 40);
    int column = 0, row = 0;
    console.set_window(5, 3, 30, 8);
    console.move_to(4, 2);
    console.resize(6, 20);
    console.cursor(column, row);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 2);
    console.move_to(99, 99); // the window now ends at the screen's edge
    console.cursor(column, row);
    EXPECT_EQ(column, 16);
    EXPECT_EQ(row, 4);

    console.set_window(1, 1, 20, 6);
    console.resize(20, 60);
    console.move_to(99, 99);
    console.cursor(column, row);
    EXPECT_EQ(column, 60) << "a whole-screen window grows with the screen";
    EXPECT_EQ(row, 20);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
} // namespace zeb
