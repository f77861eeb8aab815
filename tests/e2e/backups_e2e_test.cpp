// Saves that keep the old text whatever happens: a write into the old file
// itself only with a complete copy of it on disk or after a question that
// names the risk, every save without a backup said before it writes, the
// backup made of the file as it is when written, and a private backup
// private from its first byte. The races are made certain by holding the
// editor at the dangerous call (call_hold.h).
#include "call_hold.h"
#include "editing_session.h"
#include "mounted_tmpfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace zeb::test {

namespace {

constexpr uid_t nobody = 65534;

const std::string first_row = "line 0" + std::string(54, '.');

// 300 lines, about 19 KB: five pages of a tmpfs.
std::string long_text() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + std::string(54, '.') + "\r\n";
    return text;
}

// Fill the file system that holds path until it takes no more.
void fill(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
    FILE* last = std::fopen(path.c_str(), "ab"); // the last partial page too
    std::setvbuf(last, nullptr, _IONBF, 0);
    while (std::fputc('f', last) != EOF) {
    }
    std::fclose(last);
}

// True when nobody can open the file for reading.
bool hidden_from_nobody(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(::open(path.c_str(), O_RDONLY) >= 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// fs/a.txt holding text, with a second name fs/b.txt, written in place
// therefore, and the rest of fs taken.
void two_names_on_a_full_disk(const temp_dir& dir, const std::string& text) {
    dir.write("fs/a.txt", text);
    ASSERT_EQ(::link(dir.path("fs/a.txt").c_str(), dir.path("fs/b.txt").c_str()), 0);
    fill(dir.path("fs/filler"));
}

bool can_run_as_nobody(std::string& why) {
    if (::geteuid() != 0)
        why = "needs root to run the editor as nobody";
    else if (::access("/usr/bin/setpriv", X_OK) != 0)
        why = "no setpriv here";
    return why.empty();
}

} // namespace

TEST(backups_e2e, a_write_in_place_with_no_room_for_a_copy_asks_first_naming_the_risk) {
    temp_dir dir;
    mounted_tmpfs fs(dir, "size=64k");
    if (!fs.error.empty()) GTEST_SKIP() << fs.error;
    const std::string old_text = long_text();
    ASSERT_NO_FATAL_FAILURE(two_names_on_a_full_disk(dir, old_text));
    terminal_session s({.args = {"a.txt"}, .directory = fs.path});
    ASSERT_TRUE(s.wait_for_row(2, first_row)) << s.screen_text();
    s.type("new ");
    send_command(s, "E");
    ASSERT_TRUE(s.wait_for_text("a.txt: no backup can be made: No space left on device"))
        << s.screen_text();
    ASSERT_TRUE(s.wait_for_text("if the write fails, the file may be damaged; write it anyway?"))
        << s.screen_text();
    EXPECT_EQ(dir.read("fs/a.txt"), old_text) << "nothing written before the answer";
    s.press("Enter"); // no
    ASSERT_TRUE(s.wait_for_row(2, "new " + first_row)) << s.screen_text();
    EXPECT_TRUE(s.running()) << "E does not quit without the write";
    EXPECT_EQ(dir.read("fs/a.txt"), old_text);
    EXPECT_EQ(dir.read("fs/b.txt"), old_text);
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(fs.path))
        names += entry.path().filename().string() + " ";
    EXPECT_EQ(names.find(".bak"), std::string::npos) << names;
    EXPECT_EQ(names.find(".tmp"), std::string::npos) << names;
}

// The write in place fails half-way and the space it freed is taken by
// another program, so the old text cannot be put back either.
TEST(backups_e2e, a_write_in_place_that_fails_and_cannot_be_undone_says_where_the_old_text_is) {
    temp_dir dir;
    mounted_tmpfs fs(dir, "size=128k");
    if (!fs.error.empty()) GTEST_SKIP() << fs.error;
    const std::string old_text = long_text();
    ASSERT_NO_FATAL_FAILURE(two_names_on_a_full_disk(dir, old_text));
    // Room for the copy of the old text, and little more.
    const auto filler_size = std::filesystem::file_size(dir.path("fs/filler"));
    std::filesystem::resize_file(dir.path("fs/filler"), filler_size - 28 * 1024);
    call_hold hold(dir.path());
    terminal_session s({.args = {"a.txt"}, .env = hold.env("", "ftruncate"), .directory = fs.path});
    ASSERT_TRUE(s.wait_for_row(2, first_row)) << s.screen_text();
    s.type("new ");
    send_command(s, "E");
    ASSERT_EQ(hold.wait_held(), "ftruncate") << s.screen_text(); // the old text is cut off
    EXPECT_EQ(dir.read("fs/a.txt.bak"), old_text) << "a whole copy before the write";
    fill(dir.path("fs/taken"));
    hold.release();
    ASSERT_EQ(hold.wait_held(), "ftruncate"); // putting the old text back
    hold.release();
    ASSERT_TRUE(s.wait_for_text("a.txt: No space left on device")) << s.screen_text();
    ASSERT_TRUE(s.wait_for_text("WARNING: the file may be damaged; its old text is in a.txt.bak"))
        << s.screen_text();
    EXPECT_TRUE(s.wait_for_text("do not quit until the file is written")) << s.screen_text();
    EXPECT_EQ(dir.read("fs/a.txt.bak"), old_text);
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_row(2, "new " + first_row)) << s.screen_text();
    EXPECT_TRUE(s.running());

    // With room again, the next save writes, and does not take the damage
    // it did itself for a change made by another program.
    std::filesystem::remove(dir.path("fs/taken"));
    std::filesystem::remove(dir.path("fs/filler"));
    send_command(s, "E");
    ASSERT_EQ(hold.wait_held(), "ftruncate") << s.screen_text();
    hold.release();
    EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
    EXPECT_EQ(s.screen_text().find("changed since reading"), std::string::npos);
    EXPECT_EQ(dir.read("fs/a.txt"), "new " + old_text);
    EXPECT_EQ(dir.read("fs/b.txt"), "new " + old_text) << "still one file";
    EXPECT_EQ(dir.read("fs/a.txt.bak"), old_text);
}

struct no_backup_case {
    const char* name;
    bool as_nobody;
    const char* reason;
};

TEST(backups_e2e, every_save_that_can_make_no_backup_says_so_and_asks_first) {
    const no_backup_case cases[] = {
        {"both backup names taken", false,
         "locked/a.txt: no backup can be made: both backup names are taken"},
        {"no directory takes a new file", true,
         "locked/a.txt: no backup can be made: Permission denied"},
    };
    for (const no_backup_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        if (c.as_nobody && !can_run_as_nobody(why)) GTEST_SKIP() << why;
        temp_dir dir;
        ::mkdir(dir.path("locked").c_str(), 0755);
        dir.write("locked/a.txt", "old\r\n");
        ::chmod(dir.path("locked/a.txt").c_str(), 0666);
        session_options options{.args = {"locked/a.txt"}, .directory = dir.path()};
        if (c.as_nobody) {
            ::chmod(dir.path().c_str(), 0755); // nobody may make no file here either
            options.program = "/usr/bin/setpriv";
            options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", ZEB_BINARY,
                            "locked/a.txt"};
        } else {
            ASSERT_EQ(::link(dir.path("locked/a.txt").c_str(), dir.path("b.txt").c_str()), 0);
            dir.write("locked/a.txt.bak", "planted\r\n");
            dir.write("ZEB_EDIT.BAK", "left by an earlier save\r\n");
        }
        terminal_session s(options);
        ASSERT_TRUE(s.wait_for_row(2, "old")) << s.screen_text();
        s.type("new ");
        send_command(s, "E");
        ASSERT_TRUE(s.wait_for_text(c.reason)) << s.screen_text();
        ASSERT_TRUE(s.wait_for_text("the file may be damaged; write it anyway? y/[n]"))
            << s.screen_text();
        s.type("n");
        s.press("Enter");
        ASSERT_TRUE(s.wait_for_row(2, "new old")) << s.screen_text();
        EXPECT_EQ(dir.read("locked/a.txt"), "old\r\n");
        send_command(s, "E");
        ASSERT_TRUE(s.wait_for_text(c.reason)) << s.screen_text();
        s.type("y");
        s.press("Enter");
        EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
        EXPECT_EQ(dir.read("locked/a.txt"), "new old\r\n");
        if (!c.as_nobody) {
            EXPECT_EQ(dir.read("locked/a.txt.bak"), "planted\r\n");
            EXPECT_EQ(dir.read("ZEB_EDIT.BAK"), "left by an earlier save\r\n");
        }
    }
}

TEST(backups_e2e, the_backup_holds_the_file_as_it_is_when_the_save_goes_on) {
    temp_dir dir;
    dir.write("a.txt", "first\r\n");
    ASSERT_EQ(::link(dir.path("a.txt").c_str(), dir.path("b.txt").c_str()), 0);
    terminal_session s({.args = {"a.txt"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_row(2, "first")) << s.screen_text();
    s.type("new ");
    write_file(dir.path("b.txt"), "first\r\nL1\r\n"); // in place, by another program
    send_command(s, "W !");
    ASSERT_TRUE(s.wait_for_text("a.txt: The file has been changed since reading it"))
        << s.screen_text();
    ASSERT_TRUE(s.wait_for_text("write it anyway? y/[n]")) << s.screen_text();
    {
        FILE* other = std::fopen(dir.path("b.txt").c_str(), "ab"); // while the question is up
        ASSERT_NE(other, nullptr);
        std::fputs("L2\r\n", other);
        std::fclose(other);
    }
    s.type("y");
    s.press("Enter");
    // Changed again since the backup was made: it is made anew, and asked again.
    ASSERT_TRUE(s.wait_for_text("write it anyway? y/[n]")) << s.screen_text();
    EXPECT_EQ(dir.read("a.txt"), "first\r\nL1\r\nL2\r\n");
    s.type("y");
    s.press("Enter");
    ASSERT_TRUE(s.wait_until([&] { return dir.read("b.txt") == "new first\r\n"; }))
        << s.screen_text();
    EXPECT_EQ(dir.read("a.txt.bak"), "first\r\nL1\r\nL2\r\n") << "nothing of L2 is lost";
}

// The file lies in a directory only its owner may enter, the backup goes to
// the shared working directory: it shows the old text to nobody at any
// moment, and nothing is changed by its name once it is made.
TEST(backups_e2e, a_private_backup_is_private_from_its_first_byte) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to look as nobody";
    temp_dir dir;
    ::mkdir(dir.path("private").c_str(), 0700);
    dir.write("private/a.txt", "secret\r\n");
    ::chmod(dir.path("private/a.txt").c_str(), 0644);
    dir.write("private/a.txt.bak", "an older backup\r\n");
    ::mkdir(dir.path("shared").c_str(), 0777);
    ::chmod(dir.path("shared").c_str(), 01777);
    ::chmod(dir.path().c_str(), 0755);
    dir.write("victim", "root's own\r\n");
    ::chmod(dir.path("victim").c_str(), 0644);
    call_hold hold(dir.path());
    terminal_session s(
        {.args = {"../private/a.txt"}, .env = hold.env("rename"), .directory = dir.path("shared")});
    ASSERT_TRUE(s.wait_for_row(2, "secret")) << s.screen_text();
    s.type("new ");
    send_command(s, "W !");
    ASSERT_EQ(hold.wait_held(), "rename") << s.screen_text(); // the new text takes the name
    const std::string backup = dir.path("shared/ZEB_EDIT.BAK");
    struct stat info = {};
    ASSERT_EQ(::lstat(backup.c_str(), &info), 0) << "the backup is made before the rename";
    EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
    EXPECT_TRUE(hidden_from_nobody(backup));
    EXPECT_EQ(dir.read("shared/ZEB_EDIT.BAK"), "secret\r\n");
    // Another user swaps the backup for a link to a file of root's.
    std::filesystem::remove(backup);
    ASSERT_EQ(::symlink(dir.path("victim").c_str(), backup.c_str()), 0);
    hold.release();
    ASSERT_TRUE(s.wait_until([&] { return dir.read("private/a.txt") == "new secret\r\n"; }));
    EXPECT_TRUE(s.wait_quiet());
    ASSERT_EQ(::stat(dir.path("victim").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "the link was not followed";
}

} // namespace zeb::test
