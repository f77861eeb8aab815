/*
 * Runs real interpreters from a scratch directory to check how a command line is started, what it
 * receives and what its ending gives back, and how a text is quoted into one shell word. The tests
 * pick the interpreter through COMSPEC and SHELL, let the command leave its evidence in files such
 * as ARGS and OUT, then compare those bytes and the returned code. A counting console is installed
 * before a run, because run_shell suspends and resumes whichever console is installed. The
 * environment is process-wide, so a guard object puts it back when each test ends.
 */
#include "platform/shell.h"

#include "platform/virtual_console.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace zeb {
namespace {

using test::file_bytes;
using test::file_exists;

// Counts the hand-overs of the terminal to the interpreter and back.
class watched_console : public virtual_console {
  public:
    void suspend() override { ++suspended; }
    void resume() override { ++resumed; }
    int suspended = 0, resumed = 0;
};

// Keeps COMSPEC and SHELL as a test found them.
class environment_kept {
  public:
    environment_kept() {
        for (int i = 0; i < 2; ++i) {
            const char* value = std::getenv(names[i]);
            had[i] = value != nullptr;
            // Copied, since a later setenv or unsetenv may invalidate the text getenv pointed to.
            if (value) values[i] = value;
        }
    }
    ~environment_kept() {
        for (int i = 0; i < 2; ++i) {
            if (had[i])
                setenv(names[i], values[i].c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }

  private:
    const char* names[2] = {"COMSPEC", "SHELL"};
    // Tells an unset variable from one set to an empty text, so the destructor unsets the first
    // and restores the second.
    bool had[2];
    std::string values[2];
};

class shell_test : public ::testing::Test {
  protected:
    void SetUp() override { install_console(&screen); }
    // Runs before the members are destroyed, so no pointer to screen stays installed after it is
    // gone.
    void TearDown() override { install_console(nullptr); }
    // An interpreter that writes the arguments it was given to ARGS.
    std::string recording_interpreter() {
        // The count before the colon shows where arguments were split: "2:-c dir /w" means -c and
        // the whole line as one argument, where a split line would give 3.
        test::make_file("record.sh", "#!/bin/sh\necho \"$#:$*\" > \"" + dir.path() + "/ARGS\"\n");
        chmod("record.sh", 0755);
        return dir.path() + "/record.sh";
    }
    test::scratch_dir dir;
    environment_kept environment;
    watched_console screen;
};

TEST_F(shell_test, chooses_comspec_then_shell_then_bin_sh) {
    std::string recorder = recording_interpreter();
    setenv("COMSPEC", recorder.c_str(), 1);
    // A SHELL that cannot run proves that COMSPEC was the one taken.
    setenv("SHELL", "/nonexistent", 1);
    EXPECT_EQ(run_shell("dir /w"), 0);
    EXPECT_EQ(file_bytes("ARGS"), "2:-c dir /w\n");

    unsetenv("COMSPEC");
    setenv("SHELL", recorder.c_str(), 1);
    EXPECT_EQ(run_shell(""), 0);
    EXPECT_EQ(file_bytes("ARGS"), "0:\n") << "an empty line runs it with no command";

    unsetenv("SHELL");
    // With -c and no further operand, $0 is the name the shell was started by, so ARGS tells which
    // one ran.
    EXPECT_EQ(run_shell("echo $0 > ARGS; exit 3"), 3);
    EXPECT_EQ(file_bytes("ARGS"), "/bin/sh\n");
    EXPECT_EQ(screen.suspended, 3);
    EXPECT_EQ(screen.resumed, 3);
}

TEST_F(shell_test, failures_give_minus_one) {
    setenv("COMSPEC", "/nonexistent/command.com", 1);
    // There is no falling back to /bin/sh, where this echo would give 0.
    EXPECT_EQ(run_shell("echo hi"), -1);
    EXPECT_EQ(screen.resumed, screen.suspended) << "the terminal comes back even so";

    setenv("COMSPEC", "/bin/sh", 1);
    // The shell would create NOT_RUN before running echo, so its absence shows that no interpreter
    // got the line.
    EXPECT_EQ(run_shell("echo \xff\xfe > NOT_RUN"), -1) << "no form in the locale";
    EXPECT_FALSE(file_exists("NOT_RUN"));
}

TEST_F(shell_test, line_reaches_the_interpreter_in_the_locale_charset) {
    setenv("COMSPEC", "/bin/sh", 1);
    // The four CP932 bytes arrive as six of UTF-8; printf %s adds no newline to them.
    EXPECT_EQ(run_shell("printf %s \x93\xfa\x96\x7b > OUT"), 0); // 日本
    EXPECT_EQ(file_bytes("OUT"), "\xe6\x97\xa5\xe6\x9c\xac");
}

TEST_F(shell_test, interrupt_reaches_the_interpreter_not_the_editor) {
    setenv("COMSPEC", "/bin/sh", 1);
    struct sigaction before {};
    sigaction(SIGQUIT, nullptr, &before);
    // The child's SIGINT is at its default, so it dies of it ...
    EXPECT_EQ(run_shell("kill -INT $$; exit 0"), 128 + SIGINT);
    // ... and one sent to the editor meanwhile is ignored (else the test dies).
    EXPECT_EQ(run_shell("kill -INT $PPID; kill -QUIT $PPID; exit 5"), 5);
    struct sigaction now {};
    sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler) << "the editor's own handling is back";
}

TEST_F(shell_test, signals_the_editor_ignores_are_at_their_defaults_in_the_interpreter) {
    setenv("COMSPEC", "/bin/sh", 1);
    for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal_number));
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal_number, &ignore, &before);
        // An ignored signal stays ignored across exec. Were it not reset for the child, the kill
        // would do nothing and the result would be 7; for SIGINT, 2, it must be 130.
        const std::string line = "kill -" + std::to_string(signal_number) + " $$; exit 7";
        EXPECT_EQ(run_shell(line.c_str()), 128 + signal_number) << "ignored in the child too";
        struct sigaction now {};
        // One call reads what run_shell left in place and restores the test's own handling.
        sigaction(signal_number, &before, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << "still ignored in the editor";
    }
}

struct quote_case {
    const char* text;
    const char* quoted;
};

TEST(shell_quote, makes_one_word) {
    // A single quote cannot stand inside single quotes, so it closes the word, adds an escaped
    // quote and opens it again: the 4 bytes of it's become 9.
    const quote_case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"a;b $HOME `id` \"q\" \\", "'a;b $HOME `id` \"q\" \\'"},
        {"\x83\x5c", "'\x83\x5c'"}, // ソ: its second byte is a backslash
    };
    for (const quote_case& c : cases) {
        char out[64];
        EXPECT_TRUE(shell_quote(c.text, out, sizeof out));
        EXPECT_STREQ(out, c.quoted) << "for " << c.text;
    }
}

TEST(shell_quote, quoted_words_survive_the_shell) {
    test::scratch_dir dir;
    environment_kept environment;
    watched_console screen;
    install_console(&screen);
    setenv("COMSPEC", "/bin/sh", 1);
    // Unquoted, several of these would split or create HACKED in the scratch directory.
    for (const char* text : {"a b", "it's", "x;touch HACKED", "$(touch HACKED)", "`touch HACKED`",
                             "-n", "'", "''\\'"}) {
        char word[64];
        ASSERT_TRUE(shell_quote(text, word, sizeof word));
        std::string command = std::string("printf %s ") + word + " > OUT";
        EXPECT_EQ(run_shell(command.c_str()), 0) << command;
        EXPECT_EQ(file_bytes("OUT"), text) << command;
    }
    EXPECT_FALSE(file_exists("HACKED"));
    install_console(nullptr);
}

TEST(shell_quote, never_overruns_and_says_when_cut) {
    struct sized_case {
        const char* text;
        int size;
        bool whole;
        const char* out;
    };
    // The size counts the NUL: a lone quote needs 4 bytes, 2 around them and 1, so 7. A text that
    // does not fit is dropped whole, leaving '' if 3 bytes are there, else an empty string.
    const sized_case cases[] = {
        {"abc", 6, true, "'abc'"}, // exactly fits with its NUL
        {"abc", 5, false, "''"},   {"'", 7, true, "''\\'''"}, {"'", 6, false, "''"},
        {"x", 2, false, ""},       {"x", 1, false, ""},
    };
    for (const sized_case& c : cases) {
        char out[16];
        // The filler makes a write beyond the given size visible.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(shell_quote(c.text, out, c.size), c.whole) << c.text << " in " << c.size;
        EXPECT_STREQ(out, c.out);
        for (int i = c.size; i < static_cast<int>(sizeof out); ++i)
            EXPECT_EQ(out[i], '#') << "byte " << i << " written for size " << c.size;
    }
}

} // namespace
} // namespace zeb
