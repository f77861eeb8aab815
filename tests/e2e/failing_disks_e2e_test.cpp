// Saves that the disk or the file system refuses: the error is shown and
// waited for, the old file stays as it was, the text stays in the editor and
// the write-and-quit command does not quit.
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace zeb::test {

namespace {

const std::string old_text = "old line\r\n";

// A tmpfs on dir/fs for the life of the object; empty error when mounted.
struct mounted_tmpfs {
    mounted_tmpfs(const temp_dir& dir, const char* options) : path(dir.path("fs")) {
        ::mkdir(path.c_str(), 0755);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options) != 0)
            error = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
    }
    ~mounted_tmpfs() {
        if (error.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
    // Make it read-only; false (and error set) when that fails.
    bool make_read_only() {
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            return true;
        error = std::string("cannot remount read-only: ") + std::strerror(errno);
        return false;
    }
    std::string path;
    std::string error;
};

// Open the prompt and send a command line.
void command(terminal_session& s, const std::string& line) {
    s.press("Esc");
    ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
    s.type(line);
    s.press("Enter");
}

// After a refused save: the message is on the screen until a reply, then
// the text is back and the editor still runs.
void expect_refused_and_kept(terminal_session& s, const std::string& message) {
    ASSERT_TRUE(s.wait_for_text(message)) << s.screen_text();
    EXPECT_TRUE(s.wait_quiet());
    EXPECT_TRUE(s.wait_for_text(message)) << "waits for the reply\n" << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_row(2, "new old line")) << s.screen_text();
    EXPECT_TRUE(s.running());
}

struct refusal_case {
    const char* name;
    const char* file; // relative to the test directory, which is the working one
    // Prepares the directory once the editor has read the file; returns why
    // the case cannot run here, or "".
    std::function<std::string(const temp_dir&, mounted_tmpfs&)> break_disk;
    const char* message;
    bool old_file_left; // false: the test itself took the old file away
};

} // namespace

TEST(failing_disks_e2e, a_refused_save_shows_the_error_keeps_the_old_file_and_does_not_quit) {
    const refusal_case cases[] = {
        {"read-only file system", "fs/notes.txt",
         [](const temp_dir&, mounted_tmpfs& fs) {
             return fs.make_read_only() ? std::string() : fs.error;
         },
         "fs/notes.txt: Read-only file system", true},
        {"the directory disappeared", "sub/notes.txt",
         [](const temp_dir& dir, mounted_tmpfs&) {
             std::filesystem::remove_all(dir.path("sub"));
             return std::string();
         },
         "sub/notes.txt: No such file or directory", false},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        mounted_tmpfs fs(dir, "size=64k");
        if (!fs.error.empty()) GTEST_SKIP() << fs.error;
        ::mkdir(dir.path("sub").c_str(), 0755);
        dir.write(c.file, old_text);

        terminal_session s({.args = {c.file}, .directory = dir.path()});
        ASSERT_TRUE(s.wait_for_row(2, "old line")) << s.screen_text();
        const std::string why = c.break_disk(dir, fs);
        if (!why.empty()) GTEST_SKIP() << why;
        s.type("new ");
        command(s, "e");
        expect_refused_and_kept(s, c.message);
        if (c.old_file_left) {
            EXPECT_EQ(dir.read(c.file), old_text);
        }
        EXPECT_FALSE(dir.read(std::string(c.file) + ".bak").has_value());
        EXPECT_FALSE(dir.read("ZEB_EDIT.BAK").has_value());
        // The text is still there to be saved elsewhere.
        command(s, "W saved.txt");
        EXPECT_TRUE(s.wait_until([&] { return dir.read("saved.txt") == "new old line\r\n"; }));
    }
}

} // namespace zeb::test
