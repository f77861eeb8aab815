// The changed-text flag, and the emergency file that keeps a changed text
// when the editor must end without its user.
#include "files/emergency_save.h"

#include "buffer/editing.h"
#include "buffer/history.h"
#include "buffer/rings.h"
#include "buffer/yank.h"
#include "files/read_file.h"
#include "files/write_file.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/virtual_console.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zeb {
namespace {

using test::directory_listing;
using test::file_bytes;
using test::make_file;

class emergency_save_test : public test::test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        load_lines({"alpha", "beta", "gamma"});
    }
    // The name must be set before prepare_emergency_save runs, because the save works from what
    // was prepared and not from a later change of the setting.
    void name_file(const char* name) {
        std::strcpy(settings.file_name, name);
        prepare_emergency_save();
    }
    // save_and_end's exit status.
    int end_status(int signal_number) {
        // Under the test's exit handler the end of the program arrives as an exception that
        // carries the status. The -1 below means that save_and_end returned, and no expected 128 +
        // signal equals it.
        try {
            save_and_end(signal_number);
        } catch (const process_ended& ended) {
            return ended.status;
        }
        return -1;
    }
    test::scratch_dir dir;
};

struct change_case {
    const char* what;
    std::function<void()> act;
    bool changes;
};

TEST_F(emergency_save_test, every_change_of_the_text_and_nothing_else_marks_it_changed) {
    make_file("MORE.TXT", "one\ntwo\n");
    make_file("EMPTY.TXT", "");
    const change_case cases[] = {
        {"insert_char", [] { insert_char('x'); }, true},
        {"delete_chars in a line", [] { delete_chars(1); }, true},
        {"delete_chars joining lines",
         [] {
             edit.cursor_col = 5;
             delete_chars(1);
         },
         true},
        {"delete_chars at the end of the last line",
         [this] {
             // Column 5 is the end of "gamma" and no line follows, so even a count of 3 finds
             // nothing to delete.
             go_to_line(2, 5);
             delete_chars(3);
         },
         false},
        {"split_line", [] { split_line(); }, true},
        {"delete_lines", [] { delete_lines(1); }, true},
        {"put_group",
         [] {
             yank_lines(1);
             note_text_saved(); // a yank alone changes nothing
             put_group(yank_ring, 0);
         },
         true},
        {"yank_lines", [] { yank_lines(2); }, false},
        {"read_file into the text", [] { read_file("MORE.TXT"); }, true},
        {"read_file of an empty file", [] { read_file("EMPTY.TXT"); }, false},
        {"read_file of no file", [] { read_file("NONE.TXT"); }, false},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        load_lines({"alpha", "beta", "gamma"});
        // Makes sure that loading left the flag clear; otherwise the cases that expect a change
        // would pass without one.
        EXPECT_FALSE(text_changed());
        c.act();
        EXPECT_EQ(text_changed(), c.changes);
    }
}

TEST_F(emergency_save_test, a_first_read_is_no_change_and_a_write_to_the_file_clears_it) {
    make_file("A.TXT", "one\n");
    init_line_store();
    // No line is current and the current record is the top sentinel, as before any text is loaded.
    // The same kind of read into a store that holds lines does count as a change.
    edit = {-1, store.top_sentinel, 0, -1, 1, 0};
    read_file("A.TXT");
    EXPECT_FALSE(text_changed()) << "reading into an empty store";

    name_file("A.TXT");
    insert_char('x');
    ASSERT_EQ(write_file("B.TXT"), 0);
    EXPECT_TRUE(text_changed()) << "another file does not hold the text under its name";
    ASSERT_EQ(write_file("A.TXT"), 0);
    EXPECT_FALSE(text_changed());
    // The write above cleared the flag, so a new change is needed before the "!" write can show
    // that it clears it too.
    insert_char('y');
    ASSERT_EQ(write_file("!"), 0); // "!": the text's own name
    EXPECT_FALSE(text_changed());
}

TEST_F(emergency_save_test, saves_the_lines_as_held_beside_the_file_and_never_over_one) {
    ASSERT_EQ(mkdir("sub", 0700), 0);
    make_file("sub/a.txt.save", "someone's\n");
    name_file("sub/a.txt");
    // With a.txt.save taken the save goes to a.txt.save.1, and the second call below finds both
    // taken and goes to a.txt.save.2.
    const char* path = emergency_save();
    ASSERT_TRUE(path);
    EXPECT_STREQ(path, "sub/a.txt.save.1");
    EXPECT_EQ(file_bytes("sub/a.txt.save.1"), "alpha\r\nbeta\r\ngamma\r\n") << "as stored: CR LF";
    EXPECT_EQ(file_bytes("sub/a.txt.save"), "someone's\n");
    struct stat info {};
    ASSERT_EQ(stat("sub/a.txt.save.1", &info), 0);
    // The mask keeps all the permission bits, so this holds only if the owner alone can read and
    // write the file.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    path = emergency_save();
    ASSERT_TRUE(path);
    EXPECT_STREQ(path, "sub/a.txt.save.2");
    EXPECT_EQ(directory_listing("sub"), "a.txt.save a.txt.save.1 a.txt.save.2");
    EXPECT_EQ(directory_listing("."), "sub") << "nothing in the working directory";
}

TEST_F(emergency_save_test, a_dangling_link_is_not_followed) {
    // The link's target does not exist, but the link itself makes the name count as taken. Opening
    // through it would have created "elsewhere".
    ASSERT_EQ(symlink("elsewhere", "a.txt.save"), 0);
    name_file("a.txt");
    const char* path = emergency_save();
    ASSERT_TRUE(path);
    EXPECT_STREQ(path, "a.txt.save.1");
    EXPECT_FALSE(test::file_exists("elsewhere"));
}

TEST_F(emergency_save_test, without_a_name_or_a_place_beside_it_the_working_directory_keeps_it) {
    for (const char* name : {"", "no-such-dir/a.txt"}) {
        SCOPED_TRACE(name);
        name_file(name);
        const char* saved = emergency_save();
        ASSERT_TRUE(saved);
        const std::string path = saved;
        EXPECT_EQ(file_bytes(path), "alpha\r\nbeta\r\ngamma\r\n");
        // Removed before the name is compared, so that the second round finds zeb.save free again
        // and expects the same name.
        unlink(path.c_str());
        EXPECT_EQ(path, "zeb.save");
    }
}

TEST_F(emergency_save_test, ending_saves_only_a_changed_text_and_reports_the_signal) {
    name_file("a.txt");
    // The status follows the shell's convention of 128 plus the signal number, 129 for SIGHUP,
    // whether or not anything was saved.
    EXPECT_EQ(end_status(SIGHUP), 128 + SIGHUP);
    EXPECT_EQ(directory_listing("."), "") << "an unchanged text writes nothing";

    insert_char('x');
    EXPECT_EQ(end_status(SIGTERM), 128 + SIGTERM);
    EXPECT_EQ(file_bytes("a.txt.save"), "xalpha\r\nbeta\r\ngamma\r\n");
}

TEST_F(emergency_save_test, a_failed_save_removes_what_it_began) {
    // Files may not grow past 4 bytes: every place fills up.
    name_file("a.txt");
    int status = test::in_child([] {
        // By default SIGXFSZ kills the process at the size limit; ignored, it lets the write fail
        // with an error that emergency_save can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        setenv("HOME", "no-such-home", 1);
        // The first line alone takes 7 bytes with its CR LF, so a file can be created and begun
        // but not finished. The limit and $HOME are set in the child and leave the test program
        // untouched.
        rlimit limit{4, 4};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        prepare_emergency_save(); // with that $HOME
        if (emergency_save()) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(directory_listing("."), "") << "no partial file is left";
}

// Draws as a virtual console; the first line on the standard streams (the
// write's progress message) comes with a SIGTERM told twice.
class interrupting_console : public virtual_console {
  public:
    using virtual_console::virtual_console;
    // The signals are raised before the message is passed on, which puts them in the middle of
    // write_file. The flag limits this to the first message.
    void write_stream(const char* bytes, std::size_t count) override {
        if (!told) {
            told = true;
            std::raise(SIGTERM);
            std::raise(SIGTERM);
        }
        virtual_console::write_stream(bytes, count);
    }
    bool told = false;
};

TEST_F(emergency_save_test, a_sigterm_told_twice_during_a_write_waits_for_the_write) {
    name_file("a.txt");
    make_file("a.txt", "old\r\n");
    insert_char('x');
    int status = test::in_child([] {
        test::taken_terminal terminal; // the signal handlers
        interrupting_console screen{25, 80};
        install_console(&screen);
        set_exit_handler(nullptr); // end for real
        // From here an ending signal is noted as pending instead of ending the program, which is
        // what lets write_file run to its end.
        note_ending_signals(true);
        settings.write_mode = 1;
        // Each step returns a number of its own, so a wrong status tells which step failed.
        if (write_file("a.txt") != 0) return 4;
        if (pending_ending_signal() != SIGTERM) return 5;
        // The finished write cleared the changed flag, so this ends the child without an emergency
        // file; only a.txt and its backup remain.
        save_and_end(SIGTERM); // as the key loop does at its next wait
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(file_bytes("a.txt"), "xalpha\r\nbeta\r\ngamma\r\n") << "the write was finished";
    EXPECT_EQ(directory_listing("."), "a.txt a.txt.bak") << "nothing else was needed";
}

// What ends the program at once, in a child on a pseudo-terminal of its own:
// a fault of the program's own, abort(), and an ending that insists. The
// text is saved from the signal handler, and the terminal's mode is back.
TEST_F(emergency_save_test, an_end_that_cannot_wait_saves_the_text_from_the_signal_handler) {
    struct crash_case {
        const char* what;
        void (*crash)();
    } cases[] = {
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer keeps a real SIGSEGV for its own report
        {"a write through a null pointer",
         [] {
             // The outer volatile hides from the compiler that the pointer is null, and the inner
             // one keeps the store from being dropped, so the fault really happens.
             volatile int* volatile nowhere = nullptr;
             *nowhere = 1;
         }},
#endif
        {"abort", [] { std::abort(); }},
        {"a bus error raised", [] { std::raise(SIGBUS); }},
        {"a floating-point fault raised", [] { std::raise(SIGFPE); }},
        {"a second SIGTERM while the first waits",
         [] {
             // The first SIGTERM is only noted; the second, with no write under way, must end the
             // program at once from the handler.
             note_ending_signals(true);
             std::raise(SIGTERM);
             std::raise(SIGTERM);
         }},
    };
    name_file("a.txt");
    // Changed once in the parent: each child works on its own copy of the text, so every case
    // saves the same three lines.
    insert_char('x');
    for (const crash_case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the file of the case before still there, the save would go to a.txt.save.1 and the
        // check below would read an old file.
        unlink("a.txt.save");
        const test::pseudo_terminal terminal;
        const int slave = terminal.slave;
        termios user{}, after{};
        tcgetattr(slave, &user);
        const int status = test::in_child([&] {
            // The terminal is taken inside the child, after the parent has read the user's mode. A
            // return of 3 means that the crash came back without ending the child.
            if (!take_terminal(slave, slave)) return 2;
            c.crash();
            return 3;
        });
        EXPECT_NE(status, 3) << "it did not end";
        EXPECT_EQ(file_bytes("a.txt.save"), "xalpha\r\nbeta\r\ngamma\r\n");
        // The parent still holds the slave side open, so it can read the mode that the dead child
        // left behind.
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, user.c_lflag) << "the user's mode is back";
    }
}

} // namespace
} // namespace zeb
