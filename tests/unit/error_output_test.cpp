// The error output: always on the console, and copied without colours to a
// descriptor 2 that is not the terminal.
#include "platform/error_output.h"

#include "platform/virtual_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zeb {
namespace {

TEST(error_output, the_screen_always_shows_it_and_a_redirected_descriptor_gets_a_plain_copy) {
    virtual_console screen(5, 40);
    install_console(&screen);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // With the write end still open, a blocking read of an empty pipe would hang; this way a
    // missing copy gives n = -1 and a failed comparison.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);

    error_printf("only here\n"); // no copy until one is asked for
    copy_error_output_to(pipe_fds[1]);
    // Column first, then row, as in colour_at(1, 2) below.
    screen.move_to(1, 2);
    // The screen keeps the CP932 pair 8A BF, while the copy carries the same kanji as the three
    // UTF-8 bytes E6 BC A2.
    error_printf("\x1b[31m%s: %s\x1b[m\n", "a\x8a\xbf.txt", "cannot open");
    copy_error_output_to(-1);

    EXPECT_EQ(screen.row_trimmed(1), "only here");
    EXPECT_EQ(screen.row_trimmed(2), "a\x8a\xbf.txt: cannot open");
    EXPECT_EQ(screen.colour_at(1, 2), text_colour::red);
    char copy[128] = {};
    ssize_t n = read(pipe_fds[0], copy, sizeof copy - 1);
    EXPECT_EQ(std::string(copy, n > 0 ? static_cast<std::size_t>(n) : 0),
              "a\xe6\xbc\xa2.txt: cannot open\n")
        << "in the locale's charset, without the colour sequences";
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The screen is a local object, so it must not stay installed after the test returns.
    install_console(nullptr);
}

TEST(error_output, same_terminal_is_false_for_anything_but_one_terminal) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_FALSE(same_terminal(pipe_fds[0], pipe_fds[1]));
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
    // Two separate opens of one terminal give different descriptor numbers, so comparing the
    // numbers would not be enough.
    int a = open(ptsname(master), O_RDWR | O_NOCTTY), b = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_TRUE(same_terminal(a, b));
    EXPECT_FALSE(same_terminal(a, pipe_fds[1]));
    // A second pty pair, so that both descriptors compared are terminals and only their identity
    // differs.
    int other = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(other);
    unlockpt(other);
    int c = open(ptsname(other), O_RDWR | O_NOCTTY);
    EXPECT_FALSE(same_terminal(a, c)) << "two terminals";
    for (int fd : {pipe_fds[0], pipe_fds[1], master, a, b, other, c}) close(fd);
}

} // namespace
} // namespace zeb
