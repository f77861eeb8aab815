// Saves that the disk or the file system refuses: the error is shown and
// waited for, the old file stays as it was, the text stays in the editor and
// the write-and-quit command does not quit.
#include "editing_session.h"
#include "mounted_tmpfs.h"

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

void command(terminal_session& s, const std::string& line) {
    send_command(s, line);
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

// The editor run as nobody, so that permission bits hold even for root.
session_options as_nobody(const temp_dir& dir, const std::string& file) {
    return {.program = "/usr/bin/setpriv",
            .args = {"--reuid=65534", "--regid=65534", "--clear-groups", ZEB_BINARY, file},
            .directory = dir.path()};
}

TEST(failing_disks_e2e, a_file_in_a_directory_that_is_not_writable_is_saved_in_place) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the editor as nobody";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv here";
    // Full: the new text does not fit, and writing in place must not cost the old one.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "on a full file system" : "with room");
        temp_dir dir;
        mounted_tmpfs fs(dir, "size=16k,mode=0777");
        if (!fs.error.empty()) GTEST_SKIP() << fs.error;
        ::chmod(dir.path().c_str(), 0777); // the working directory takes ZEB_EDIT.BAK
        ::mkdir(dir.path("fs/locked").c_str(), 0755);
        dir.write("fs/locked/notes.txt", old_text);
        ::chmod(dir.path("fs/locked/notes.txt").c_str(), 0666);
        std::string big;
        for (int i = 0; i < 600; ++i) big += std::string(66, 'a' + i % 26) + "\r\n";
        dir.write("big.txt", big);
        ::chmod(dir.path("big.txt").c_str(), 0644);

        terminal_session s(as_nobody(dir, "fs/locked/notes.txt"));
        ASSERT_TRUE(s.wait_for_row(2, "old line")) << s.screen_text();
        s.type("new ");
        if (full) {
            command(s, "r big.txt"); // 40 KiB into a 16 KiB file system
            ASSERT_TRUE(s.wait_for_row(3, std::string(66, 'a'))) << s.screen_text();
            command(s, "E");
            expect_refused_and_kept(s, "fs/locked/notes.txt: No space left on device");
            EXPECT_EQ(dir.read("fs/locked/notes.txt"), old_text) << "put back as it was";
            EXPECT_EQ(s.row(4), std::string(66, 'b'));
        } else {
            command(s, "E");
            EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
            EXPECT_EQ(dir.read("fs/locked/notes.txt"), "new old line\r\n");
        }
    }
}

TEST(failing_disks_e2e, a_name_longer_than_63_bytes_at_the_write_prompt_is_refused) {
    temp_dir dir;
    dir.write("notes.txt", old_text);
    terminal_session s({.args = {"notes.txt"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_row(2, "old line")) << s.screen_text();
    s.type("new ");
    command(s, "W");
    ASSERT_TRUE(s.wait_for_text("write_file DISK file name =>")) << s.screen_text();
    const std::string long_name(70, 'n');
    s.type(long_name);
    s.press("Enter");
    expect_refused_and_kept(s, "longer than 63 bytes");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("nnn"), std::string::npos)
            << "no file under a cut name: " << entry.path();
    EXPECT_EQ(dir.read("notes.txt"), old_text);
}

} // namespace zeb::test
