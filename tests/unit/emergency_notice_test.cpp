/*
 * Exercises the notice that tells the user of emergency files left by an earlier run. Each test
 * puts files into a scratch directory, queues a reply, calls tell_of_emergency_files with the name
 * of the edited file, and compares the count it returns with the text on the screen. Files count
 * when they lie beside the edited file under its name, or as zeb.save files in the working
 * directory or $HOME. The reply queue shows whether the notice waited for the user.
 */
#include "files/emergency_notice.h"

#include "platform/dos_writer.h"
#include "scratch_dir.h"
#include "test_editor.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb::test {

class emergency_notice_test : public test_editor {
  protected:
    // Looks at one row at a time, so a text that wraps onto the next row is not found.
    bool screen_holds(const std::string& text) const {
        for (int row = 1; row <= 25; ++row)
            if (screen.row_bytes(row).find(text) != std::string::npos) return true;
        return false;
    }
    scratch_dir dir;
};

TEST_F(emergency_notice_test, every_emergency_name_is_counted_and_the_first_named) {
    struct row {
        const char* what;
        std::vector<std::string> files;
        int found;
        std::string shown; // "" when nothing is shown
    } rows[] = {
        {"none", {"A.TXT", "A.TXT.bak", "A.TXT.saved", "A.TXT.save.x", "A.TXT.save.01"}, 0, ""},
        {"one", {"A.TXT.save"}, 1, "A.TXT.save holds text saved when zeb was cut off"},
        {"a later one alone", {"A.TXT.save.2"}, 1, "A.TXT.save.2 holds text"},
        {"several",
         {"A.TXT.save.10", "A.TXT.save.2", "A.TXT.save", "B.TXT.save"},
         3,
         "A.TXT.save and 2 more hold text saved when zeb was cut off"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A directory for each row, so that the files of the row before are not counted again.
        scratch_dir fresh;
        for (const std::string& name : r.files) make_file(name, "saved\r\n");
        // The row that finds nothing leaves its reply unread and others leave a notice on the
        // screen; either would upset the checks of the next row.
        screen.clear_window();
        replies.clear();
        reply("");
        EXPECT_EQ(tell_of_emergency_files("A.TXT"), r.found);
        EXPECT_EQ(replies.empty(), r.found > 0) << "a reply is awaited only with a notice";
        // An empty string is found in every row, so the case of no notice is checked through "cut
        // off" below instead.
        if (!r.shown.empty()) {
            EXPECT_TRUE(screen_holds(r.shown)) << screen.row_bytes(2);
        }
        EXPECT_EQ(screen_holds("cut off"), r.found > 0);
        for (const std::string& name : r.files)
            EXPECT_EQ(file_bytes(name), "saved\r\n") << name << " is left as it is";
    }
}

TEST_F(emergency_notice_test, a_file_in_another_directory_and_no_name) {
    ::mkdir("sub", 0755);
    make_file("sub/A.TXT.save.1", "x");
    make_file("A.TXT.save", "x"); // beside another file of that name: not this one's
    // One reply is enough for the three calls, since only the first finds a file and waits.
    reply("");
    EXPECT_EQ(tell_of_emergency_files("sub/A.TXT"), 1);
    EXPECT_TRUE(screen_holds("sub/A.TXT.save.1 holds text"));
    EXPECT_EQ(tell_of_emergency_files(""), 0);
    EXPECT_EQ(tell_of_emergency_files("missing/A.TXT"), 0);
}

// An emergency file as a save away from its file leaves it: zeb.save or
// zeb.save.N holding one line, with the note of the file it came from
// (nullptr: no note).
void leave_away_save(const std::string& base, const char* origin) {
    const char* text = "saved\n";
    // Hands out the text in one piece: state points at the caller's pointer, which moves to the
    // terminating zero, so the first call gives 6 bytes and the next gives 0.
    auto one_piece = [](const char*& bytes, void* state) -> std::size_t {
        const char*& left = *static_cast<const char**>(state);
        bytes = left;
        const std::size_t count = std::strlen(left);
        left += count;
        return count;
    };
    char saved[256];
    ASSERT_EQ(dos_save_emergency(base.c_str(), 10, origin, one_piece, &text, saved, sizeof saved),
              0);
}

TEST_F(emergency_notice_test, saves_in_the_working_directory_and_home_are_named_with_their_file) {
    ::mkdir("home", 0755);
    // The rows keep home.c_str(), so this string must stay alive and unchanged until the loop is
    // done.
    const std::string home = dir.path() + "/home";
    struct row {
        const char* what;
        std::function<void()> make;
        // With nullptr, $HOME and the working directory are the same place, and the one zeb.save
        // that both lead to must be counted once, not twice.
        const char* home; // nullptr: the working directory is $HOME
        int found;
        std::vector<std::string> shown;
    } rows[] = {
        {"of a file",
         [] { leave_away_save("zeb", "/ro/a.txt"); },
         home.c_str(),
         1,
         {"zeb.save holds text saved when zeb was cut off; it came from /ro/a.txt",
          "it is left as it is"}},
        {"of a text without a name",
         [] { leave_away_save("zeb", ""); },
         home.c_str(),
         1,
         {"zeb.save holds text saved when zeb was cut off; it had no name"}},
        {"without a note",
         [] { make_file("zeb.save.1", "saved\r\n"); },
         home.c_str(),
         1,
         {"zeb.save.1 holds text saved when zeb was cut off\nit is left as it is"}},
        {"in $HOME, and beside the file",
         [&] {
             // The second save finds zeb.save taken and gets a numbered name; with A.TXT.save that
             // makes 3 files, told as one beside the file and two in $HOME.
             leave_away_save(home + "/zeb", "/ro/a.txt");
             leave_away_save(home + "/zeb", "/ro/b.txt");
             make_file("A.TXT.save", "saved\r\n");
         },
         home.c_str(),
         3,
         {"A.TXT.save holds text", "/home/zeb.save and 1 more hold text saved", "the first came",
          "from /ro/a.txt", "they are left as they are"}},
        {"$HOME is the working directory",
         [] { leave_away_save("zeb", "/ro/a.txt"); },
         nullptr,
         1,
         {"zeb.save holds text"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A save left by an earlier row would raise the count and push the new one on to the next
        // free number.
        for (const char* name :
             {"zeb.save", "zeb.save.1", "A.TXT.save", "home/zeb.save", "home/zeb.save.1"})
            unlink(name);
        setenv("HOME", r.home ? r.home : dir.path().c_str(), 1);
        r.make();
        screen.clear_window();
        replies.clear();
        reply("");
        EXPECT_EQ(tell_of_emergency_files("A.TXT"), r.found);
        for (const std::string& text : r.shown) EXPECT_TRUE(on_screen(text)) << screen_text();
    }
    setenv("HOME", dir.path().c_str(), 1);
}

} // namespace zeb::test
