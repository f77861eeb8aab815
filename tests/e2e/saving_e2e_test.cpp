// Saving as a user meets it on a Unix file system: files that are no text
// file are named with the reason and never waited on, names that would open
// another file are refused, and a save that would lose text asks, and when
// declined leaves the editor with its text.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zeb::test {

namespace {

void command(terminal_session& s, const std::string& line) {
    send_command(s, line);
}

} // namespace

// Opening a FIFO to read normally blocks until something opens it to write, and nothing here ever
// does. An editor that simply opened it would hang and the first wait below would fail.
TEST(saving_e2e, a_fifo_as_the_file_is_named_not_waited_on_and_not_written) {
    temp_dir dir;
    ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0666), 0);
    terminal_session s({.args = {"pipe"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("pipe: Is a FIFO (named pipe), not a regular file"))
        << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("FILE=pipe")) << s.screen_text();
    s.type("text");
    // Refused before anything else: no question, nothing written.
    command(s, "e");
    ASSERT_TRUE(s.wait_for_text("pipe: Is a FIFO (named pipe), not a regular file"))
        << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_row(2, "text")) << s.screen_text();
    EXPECT_TRUE(s.running());
    struct stat info;
    // lstat looks at the name itself. A save that put a new file in the FIFO's place would leave a
    // regular file here and fail the next check.
    ASSERT_EQ(::lstat(dir.path("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A backup would mean the save had gone some way before it was refused, so neither backup name
    // may exist.
    EXPECT_EQ(dir.read("pipe.bak"), std::nullopt);
    EXPECT_EQ(dir.read("ZEB_EDIT.BAK"), std::nullopt);
}

TEST(saving_e2e, a_name_that_shift_jis_would_make_another_name_opens_its_own_file) {
    temp_dir dir;
    // The file that must not be touched. The yen sign sits at 0x5C in Shift-JIS, the byte of a
    // backslash, so a name converted that way would lead here.
    dir.write("price\\100.txt", "not me\r\n");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // digits of 100 would join \xa5.
    dir.write("price\xc2\xa5"
              "100.txt",
              "me\r\n");
    terminal_session s({.args = {"price\xc2\xa5"
                                 "100.txt"},
                        .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_row(2, "me")) << s.screen_text();
    // The two bytes of the yen sign are shown as escapes, so the name on screen cannot be mistaken
    // for the one with the backslash.
    EXPECT_TRUE(s.wait_for_text("FILE=price\\xC2\\xA5100.txt")) << s.screen_text();
    s.type("x");
    send_command(s, "E");
    EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
    EXPECT_EQ(dir.read("price\xc2\xa5"
                       "100.txt"),
              "xme\r\n");
    EXPECT_EQ(dir.read("price\\100.txt"), "not me\r\n");
}

TEST(saving_e2e, a_file_changed_on_disk_since_reading_asks_before_the_save) {
    temp_dir dir;
    dir.write("notes.txt", "mine\r\n");
    terminal_session s({.args = {"notes.txt"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_row(2, "mine")) << s.screen_text();
    // Changes the file behind the editor's back, after the wait above has shown that the old text
    // was read.
    dir.write("notes.txt", "theirs, written meanwhile\r\n");
    s.type("x");
    command(s, "W notes.txt"); // a command longer than the reason that covers it
    ASSERT_TRUE(s.wait_for_text("notes.txt: The file has been changed since reading it"))
        << s.screen_text();
    ASSERT_TRUE(s.wait_for_text("write it anyway? y/[n]")) << s.screen_text();
    // The question's rows hold nothing of the command prompt they cover.
    EXPECT_EQ(s.row(2), "notes.txt: The file has been changed since reading it") << s.screen_text();
    EXPECT_EQ(s.row(3), "write it anyway? y/[n]") << s.screen_text();
    s.press("Enter");
    // The question covered row 2, so seeing the edited line there again shows both that the
    // question is over and that the text is kept.
    ASSERT_TRUE(s.wait_for_row(2, "xmine")) << s.screen_text();
    EXPECT_TRUE(s.running()) << "a declined save does not end the editor";
    EXPECT_EQ(dir.read("notes.txt"), "theirs, written meanwhile\r\n");
    // A declined save settles nothing: the next one must ask again.
    command(s, "e");
    ASSERT_TRUE(s.wait_for_text("write it anyway? y/[n]")) << s.screen_text();
    s.type("y");
    s.press("Enter");
    EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
    EXPECT_EQ(dir.read("notes.txt"), "xmine\r\n");
    // The backup holds what was on disk just before the save, not the "mine" that the editor first
    // read.
    EXPECT_EQ(dir.read("notes.txt.bak"), "theirs, written meanwhile\r\n");
}

TEST(saving_e2e, a_save_cut_off_at_its_question_leaves_no_temporary_file) {
    const int endings[] = {0, SIGTERM}; // 0: the terminal closes
    for (const int ending : endings) {
        SCOPED_TRACE(ending);
        temp_dir dir;
        dir.write("notes.txt", "mine\r\n");
        terminal_session s({.args = {"notes.txt"}, .directory = dir.path()});
        ASSERT_TRUE(s.wait_for_row(2, "mine")) << s.screen_text();
        dir.write("notes.txt", "theirs\r\n");
        s.type("x");
        command(s, "E");
        ASSERT_TRUE(s.wait_for_text("write it anyway? y/[n]")) << s.screen_text();
        // send_ending returns the exit status to expect for that ending, so both cases share the
        // check below.
        const int ended = send_ending(s, ending);
        EXPECT_EQ(s.wait_exit(), ended) << s.screen_text();
        EXPECT_EQ(dir.read("notes.txt"), "theirs\r\n");
        EXPECT_EQ(dir.read("notes.txt.save"), "xmine\r\n") << "the text is kept";
        // Looks through the whole directory, because a temporary name is known only by its ".zeb-"
        // part.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".zeb-"), std::string::npos)
                << entry.path();
    }
}

TEST(saving_e2e, an_unreadable_file_says_why_and_is_not_emptied_by_a_save) {
    // Only root can give the file away and change user, and root itself would not be stopped by
    // the file's mode.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the editor as nobody";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv here";
    // The directory is opened to everyone below, so that nobody could create or replace files in
    // it. A refused save then comes from the editor and not from the directory.
    temp_dir dir;
    ::chmod(dir.path().c_str(), 0777);
    dir.write("secret.txt", "not yours\r\n");
    // nobody's own file, which nobody may write but not read
    ASSERT_EQ(::chown(dir.path("secret.txt").c_str(), 65534, 65534), 0);
    ::chmod(dir.path("secret.txt").c_str(), 0200);
    // setpriv drops to uid and gid 65534 and then becomes the editor by exec, so the session
    // watches the editor itself. The steps that need root come before this.
    terminal_session s(
        {.program = "/usr/bin/setpriv",
         .args = {"--reuid=65534", "--regid=65534", "--clear-groups", ZEB_BINARY, "secret.txt"},
         .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("secret.txt: Permission denied")) << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("FILE=secret.txt")) << s.screen_text();
    // Each way of saving must be refused, including those that would also leave the editor, and it
    // must still be running after each.
    for (const char* save : {"e", "E", "Z"}) {
        SCOPED_TRACE(save);
        command(s, save);
        ASSERT_TRUE(
            s.wait_for_text("secret.txt: it could not be read; none of it is in the editor"))
            << s.screen_text();
        s.press("Enter");
        ASSERT_TRUE(s.wait_for_text("FILE=secret.txt")) << s.screen_text();
        EXPECT_TRUE(s.running());
    }
    // The test still runs as root, so it can read the file whatever its mode.
    EXPECT_EQ(dir.read("secret.txt"), "not yours\r\n");
}

} // namespace zeb::test
