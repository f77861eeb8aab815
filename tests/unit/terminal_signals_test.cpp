// The terminal keyboard's wait: woken by signals, returning what they tell
// (an ending, a new size) instead of acting on it, never ended by one that
// only interrupts it, holding keys back from a screen too small to use; and
// the terminal console's writes to a terminal that is slow or gone.
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "platform/terminal_keyboard.h"

#include "platform/process.h"
#include "platform/virtual_console.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zeb {
namespace {

using test::taken_terminal;

// body in a child on a terminal of its own, taken as the editor takes it,
// with the ending signals noted for the key loop as they are while the
// editor runs: what body returns, 255 when a signal ended the child.
int in_editor_child(const std::function<int()>& body) {
    return test::in_child([&] {
        taken_terminal terminal;
        note_ending_signals(true);
        return body();
    });
}

class keyboard_wait : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(bell), 0);
        install_console(&screen);
        keys = std::make_unique<terminal_keyboard>(input[0], bell[1], "xterm-256color");
    }
    void TearDown() override {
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

TEST_F(keyboard_wait, a_new_size_comes_back_once_before_the_next_key) {
    taken_terminal terminal;
    std::raise(SIGWINCH);
    std::raise(SIGWINCH); // two before a look: one repaint is enough
    type("a");
    EXPECT_EQ(keys->next_event(-1).type, key_event::kind::resize);
    EXPECT_EQ(keys->next_event(-1).bytes[0], 'a');
    type("b");
    EXPECT_EQ(keys->next_event(-1).bytes[0], 'b') << "no change since";
}

void no_op(int) {}

TEST_F(keyboard_wait, a_signal_in_the_middle_of_a_wait_does_not_end_it) {
    taken_terminal terminal; // the self-pipe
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
    key_event e;
    do e = keys->next_event(-1);
    while (e.type == key_event::kind::resize); // what SIGWINCH tells, and nothing else
    interrupter.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(e.type, key_event::kind::text);
    EXPECT_EQ(e.bytes[0], 'k');
}

TEST_F(keyboard_wait, a_screen_of_one_row_takes_no_keys_until_it_grows) {
    screen.resize(1, 20);
    type("z");
    EXPECT_EQ(keys->next_event(30).type, key_event::kind::none);
    screen.resize(2, 20);
    EXPECT_EQ(keys->next_event(30).bytes[0], 'z') << "the key waited";
}

// The editor's own arrangement, in a child: the keyboard reads the taken
// terminal itself, in rounds, with the endings noted.
struct keys_on_the_terminal {
    keys_on_the_terminal() {
        note_ending_signals(true);
        install_console(&screen);
    }
    ~keys_on_the_terminal() { install_console(nullptr); }
    // Keys typed on the user's side after ms milliseconds.
    std::thread type_later(int ms, std::string bytes) {
        return std::thread([this, ms, bytes] {
            usleep(static_cast<useconds_t>(ms) * 1000);
            (void)!::write(terminal.master, bytes.data(), bytes.size());
        });
    }
    taken_terminal terminal;
    virtual_console screen{5, 20};
    terminal_keyboard keys{terminal.slave, terminal.slave, "xterm"};
};

// Whether the thread tid is in a read of fd, as /proc shows its system
// call, within 5 seconds.
bool reading(pid_t tid, int fd) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (int tries = 0; tries < 1000; ++tries) {
        std::ifstream call(path);
        long number = -1;
        std::string first;
        if (call >> number >> first && number == SYS_read && std::stol(first, nullptr, 16) == fd)
            return true;
        usleep(5000);
    }
    return false;
}

using clock = std::chrono::steady_clock;

// A read of the terminal is cut short at once by a new size, an ending or
// the terminal's other side closing: the round is made far longer here
// than anything waits, so that a read that went on to its end, or began
// again after the handler, would come back too late.
TEST(keys_in_rounds, a_signal_or_a_hang_up_cuts_into_the_read_at_once) {
    struct cut_case {
        const char* what;
        int signal_number; // 0: the other side closes
        key_event::kind comes;
        int ending;
    } cases[] = {
        {"SIGWINCH", SIGWINCH, key_event::kind::resize, 0},
        {"SIGTERM", SIGTERM, key_event::kind::ending, SIGTERM},
        {"hang-up", 0, key_event::kind::ending, SIGHUP},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = test::in_child([&c] {
            keys_on_the_terminal k;
            termios mode{};
            tcgetattr(k.terminal.slave, &mode);
            mode.c_cc[VTIME] = 255; // 25.5 seconds
            tcsetattr(k.terminal.slave, TCSANOW, &mode);
            const pid_t waiter = static_cast<pid_t>(syscall(SYS_gettid));
            const pthread_t waiting = pthread_self();
            std::thread cutter([&] {
                if (!reading(waiter, k.terminal.slave)) return;
                if (c.signal_number == 0) {
                    close(k.terminal.master);
                    k.terminal.master = -1;
                } else {
                    pthread_kill(waiting, c.signal_number);
                }
            });
            const clock::time_point start = clock::now();
            const key_event event = k.keys.next_event(-1);
            const clock::duration waited = clock::now() - start;
            cutter.join();
            if (event.type != c.comes) return 2;
            if (pending_ending_signal() != c.ending) return 3;
            return waited < std::chrono::seconds(10) ? 0 : 4;
        });
        EXPECT_EQ(status, 0) << "2: another event, 3: another ending, 4: the round went on";
    }
}

// A round without a key is no end of the input; a deadline is never passed
// for another round; a lone ESC is the ESC key after its wait, and a
// sequence read in one round is its key.
TEST(keys_in_rounds, rounds_without_keys_go_on_and_a_deadline_holds) {
    int status = test::in_child([] {
        keys_on_the_terminal k;
        for (int deadline : {100, 500}) { // less than a round, and one round and more
            const clock::time_point start = clock::now();
            if (k.keys.next_event(deadline).type != key_event::kind::none) return 2;
            if (clock::now() - start > std::chrono::milliseconds(deadline + 250)) return 3;
        }
        std::thread typist = k.type_later(2 * raw_read_round_ms + 100, "k");
        const key_event late = k.keys.next_event(-1);
        typist.join();
        if (late.type != key_event::kind::text || late.bytes[0] != 'k') return 4;
        (void)!::write(k.terminal.master, "\x1b", 1);
        const key_event escape = k.keys.next_event(-1);
        if (escape.type != key_event::kind::text || escape.bytes[0] != 0x1B) return 5;
        (void)!::write(k.terminal.master, "\x1b[B", 3);
        if (k.keys.next_event(-1).scan_code != scan::down) return 6;
        return pending_ending_signal() == 0 ? 0 : 7;
    });
    EXPECT_EQ(status, 0) << "2: no timeout, 3: past the deadline, 4: the late key, "
                            "5: ESC, 6: Down, 7: taken for an end";
}

// A terminal left non-blocking (another program may set that on the
// terminal the editor shares) reads at once without waiting: the key wait
// then waits with poll, and does not spin until a key comes.
TEST(keys_in_rounds, a_terminal_that_does_not_block_is_waited_for_without_spinning) {
    int status = test::in_child([] {
        keys_on_the_terminal k;
        fcntl(k.terminal.slave, F_SETFL, fcntl(k.terminal.slave, F_GETFL) | O_NONBLOCK);
        timespec before{}, after{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        std::thread typist = k.type_later(300, "k");
        const key_event key = k.keys.next_event(-1);
        typist.join();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        if (key.type != key_event::kind::text || key.bytes[0] != 'k') return 2;
        const long long used_ms =
            (after.tv_sec - before.tv_sec) * 1000LL + (after.tv_nsec - before.tv_nsec) / 1000000;
        return used_ms < 100 ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "2: the key, 3: it spun while waiting";
}

// The ending signals in a child, whose pending signal cannot reach the other
// tests. Noted, the first waits, and every key wait tells it; a SIGTERM or
// SIGQUIT after it ends the program at once, a hang-up told twice does not.
// Not noted, the first ends the program at once.
TEST(ending_signals, the_first_waits_for_the_key_loop_and_only_an_insisting_one_ends_at_once) {
    for (int first : {SIGTERM, SIGQUIT, SIGHUP}) {
        SCOPED_TRACE(strsignal(first));
        int status = in_editor_child([first] {
            virtual_console screen{5, 20};
            install_console(&screen);
            int fds[2];
            if (pipe(fds) != 0) return 2;
            terminal_keyboard keys(fds[0], fds[1], "xterm");
            std::raise(first);
            if (pending_ending_signal() != first) return 3;
            for (int i = 0; i < 2; ++i)
                if (keys.next_event(-1).type != key_event::kind::ending) return 4;
            return 0;
        });
        EXPECT_EQ(status, 0) << "3: not noted, 4: the wait did not tell it";
    }

    for (int second : {SIGHUP, SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(second));
        int status = in_editor_child([second] {
            std::raise(SIGHUP);
            std::raise(second);
            return pending_ending_signal() == SIGHUP ? 7 : 8;
        });
        EXPECT_EQ(status, second == SIGHUP ? 7 : 255);
    }

    int status = test::in_child([] {
        taken_terminal terminal;
        std::raise(SIGTERM);
        return 3;
    });
    EXPECT_EQ(status, 255) << "not noted: the end comes at once";
}

// During a save the insisting signal waits with the first: the save goes
// on, and its end ends nothing (the key loop acts on the first at its next
// wait). Holds nest; once the last is released, an insisting signal ends the
// program at once again.
TEST(ending_signals, an_insisting_signal_during_a_save_waits_with_the_first) {
    int status = in_editor_child([] {
        hold_ending_signals();
        {
            const ending_signals_held inner;
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::raise(SIGQUIT);
            std::raise(SIGHUP);
        }
        std::raise(SIGQUIT); // the outer hold still stands
        release_ending_signals();
        if (pending_ending_signal() != SIGTERM) return 2;
        std::raise(SIGQUIT); // no save now
        return 3;
    });
    EXPECT_EQ(status, 255) << "2: the first signal was not the one kept, 3: not ended";

    status = in_editor_child([] {
        const ending_signals_held saving;
        for (int i = 0; i < 3; ++i) std::raise(SIGQUIT); // caught every time
        return pending_ending_signal() == SIGQUIT ? 3 : 4;
    });
    EXPECT_EQ(status, 3);

    status = in_editor_child([] {
        { const ending_signals_held saving; }
        std::raise(SIGTERM); // no save now: the first waits ...
        std::raise(SIGTERM); // ... and the second ends at once, as before
        return 3;
    });
    EXPECT_EQ(status, 255);
}

// With the terminal taken, an interrupt from outside changes nothing, and a
// write past the file-size limit fails (EFBIG) instead of killing.
TEST(ending_signals, an_interrupt_and_a_file_size_limit_do_not_end_the_program) {
    test::scratch_dir dir;
    int status = in_editor_child([] {
        std::raise(SIGINT);
        if (pending_ending_signal() != 0) return 2;
        rlimit limit{4, 4};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        int fd = open("big", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return 4;
        if (::write(fd, "12345678", 8) != 4) return 5; // what fits
        if (::write(fd, "5678", 4) != -1 || errno != EFBIG) return 6;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// A stop gives the terminal back and the continue takes it again, with a
// repaint asked for; while a shell has the terminal, it is left alone.
TEST(stop_signals, a_stop_gives_the_terminal_back_and_the_continue_takes_it_again) {
    for (bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "lent to a shell" : "taken");
        test::pseudo_terminal terminal;
        const int slave = terminal.slave;
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0); // a group with a parent outside it: the stop is not discarded
            if (!take_terminal(slave, slave)) _exit(2);
            if (lent) lend_terminal();
            const unsigned changes = terminal_size_changes();
            std::raise(SIGTSTP);
            termios now{};
            tcgetattr(slave, &now);
            if (((now.c_lflag & ICANON) != 0) != lent) _exit(3);
            if (terminal_size_changes() == changes) _exit(4);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        termios stopped{};
        EXPECT_EQ(tcgetattr(slave, &stopped), 0);
        EXPECT_NE(stopped.c_lflag & ICANON, 0u) << "the user's mode while stopped";
        EXPECT_NE(stopped.c_lflag & ECHO, 0u);
        char sent[256] = {};
        fcntl(terminal.master, F_SETFL, O_NONBLOCK);
        const ssize_t n = read(terminal.master, sent, sizeof sent - 1);
        const std::string farewell = n > 0 ? std::string(sent, static_cast<std::size_t>(n)) : "";
        EXPECT_EQ(farewell.find("\x1b[r") != std::string::npos, !lent)
            << "the whole screen scrolls again";
        kill(child, SIGCONT);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2 not taken, 3 mode, 4 no repaint asked";
    }
}

TEST(terminal_writes, a_reader_that_went_away_does_not_end_the_program) {
    int status = test::in_child([] {
        taken_terminal terminal; // SIGPIPE ignored from here on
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
