/*
 * Checks how a line is turned into its output form and how the stored lines reach the disk under a
 * chosen path. The file tests share one pattern: load lines into the store, queue the replies that
 * a prompt or an error wait will take, call write_file, then compare its result, the screen, the
 * file bytes and the directory listing. Replies have to be queued before the call. The listing
 * shows that no stray backup or temporary file stays behind.
 */
#include "files/write_file.h"

#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zeb {
namespace {

using test::directory_listing;
using test::file_bytes;
using test::make_file;

struct tv_case {
    std::string text;
    std::string written;
};

// Length is counted in bytes without the LF. An even line gains a space, or loses one if it
// already ends in a space: "ab" has 2 bytes and becomes 3, "abc " has 4 and becomes 3. The two
// kanji take 4 bytes, so they gain a space as well.
TEST(tv_line, makes_every_line_odd_in_length) {
    const std::string kanji = "\x93\xfa\x96\x7b"; // 日本
    const tv_case cases[] = {
        {"abc\n", "abc\n"},     // odd: unchanged
        {"ab\n", "ab \n"},      // even: a space added
        {"abc \n", "abc\n"},    // even, trailing space: removed
        {"a \n", "a\n"},        //
        {"ab  \n", "ab \n"},    // only one space is removed
        {"abc  \n", "abc  \n"}, // odd with spaces: unchanged
        {"\n", " \n"},          // empty: one space
        {"ab", "ab \n"},        // no LF: up to the NUL
        {"", " \n"},
        {kanji + "\n", kanji + " \n"},
        {std::string(78, 'x') + "\n", std::string(78, 'x') + " \n"},
        {std::string(77, 'x') + " \n", std::string(77, 'x') + "\n"},
    };
    for (const tv_case& c : cases) {
        char out[output_line_size];
        // The filler makes a missing terminator visible: without a NUL from tv_line, the string
        // read back would run on into '#' bytes.
        std::memset(out, '#', sizeof out);
        tv_line(c.text.c_str(), out);
        EXPECT_EQ(std::string(out), c.written) << "from " << testing::PrintToString(c.text);
    }
}

class write_file_test : public test::test_editor {
  protected:
    void set_file_name(const char* name) { std::strcpy(settings.file_name, name); }
    test::scratch_dir dir;
};

TEST_F(write_file_test, writes_cr_lf_lines_plain_or_tv) {
    struct form_case {
        std::int16_t mode;
        std::vector<std::string> lines;
        std::string bytes;
        std::string message;
    };
    // The last entry is one two-byte character, so it counts as even and gains a space in mode 0,
    // while mode 1 writes each line just as it is stored.
    const std::vector<std::string> mixed = {"ab", "abc", "abc ", "a ", "", "\x93\xfa"};
    const form_case cases[] = {
        {1, mixed, "ab\r\nabc\r\nabc \r\na \r\n\r\n\x93\xfa\r\n", " Zeb File OUT.TXT Saveing ..."},
        {0, mixed, "ab \r\nabc\r\nabc\r\na\r\n \r\n\x93\xfa \r\n",
         " Zeb File OUT.TXT Saveing(TV) ..."},
        {1, {""}, "\r\n", " Zeb File OUT.TXT Saveing ..."},
        {0, {""}, " \r\n", " Zeb File OUT.TXT Saveing(TV) ..."},
    };
    for (const form_case& c : cases) {
        // GoogleTest calls SetUp once per test, not per loop pass, so the loop calls it itself
        // before each case.
        SetUp();
        load_lines(c.lines);
        set_file_name("EDITED.TXT");
        settings.write_mode = c.mode;
        screen.move_to(1, 24);
        screen.write("leftover text on the row");
        screen.move_to(1, 24);
        EXPECT_EQ(write_file("OUT.TXT"), 0);
        EXPECT_EQ(file_bytes("OUT.TXT"), c.bytes) << "mode " << c.mode;
        EXPECT_EQ(screen.row_trimmed(24), c.message) << "the rest of the row is cleared";
        EXPECT_EQ(lines(), c.lines) << "the store is not changed";
        // A path given as an argument serves this one save; the remembered file_name must survive
        // it.
        EXPECT_STREQ(settings.file_name, "EDITED.TXT");
        // An OUT.TXT left in place would be an existing file to back up in the next case, and the
        // listing would no longer be empty.
        ASSERT_EQ(std::remove("OUT.TXT"), 0);
        EXPECT_EQ(directory_listing(), "");
    }
}

// Follows one file through three saves. Saving v1 moves v0 to NOTES.bak; saving v2 finds that name
// taken and moves v1 to ZEB_EDIT.BAK; saving v3 finds both taken, so it asks, and after "y" it
// replaces v2 without a backup.
TEST_F(write_file_test, backups_never_replace_an_earlier_one) {
    settings.write_mode = 1;
    set_file_name("NOTES");
    make_file("NOTES", "v0\r\n");
    const char* versions[] = {"v1", "v2", "v3"};
    for (const char* version : versions) {
        load_lines({version});
        if (version[1] == '3') reply("y"); // no backup name is free: asked, and answered
        EXPECT_EQ(write_file("NOTES"), 0);
        // The store is emptied so that each save writes its own version line and nothing from the
        // pass before.
        store = {};
        init_line_store();
    }
    EXPECT_TRUE(on_screen("NOTES: no backup can be made: both backup names are taken"))
        << screen_text();
    EXPECT_EQ(file_bytes("NOTES"), "v3\r\n");
    EXPECT_EQ(file_bytes("NOTES.bak"), "v0\r\n") << "the first backup stays";
    EXPECT_EQ(file_bytes("ZEB_EDIT.BAK"), "v1\r\n") << "the second save falls back";
    EXPECT_EQ(directory_listing(), "NOTES NOTES.bak ZEB_EDIT.BAK") << "v2 is replaced, no temp";

    // The fallback lies in the current directory, not beside the file.
    ASSERT_EQ(mkdir("SUB", 0755), 0);
    make_file("SUB/A.TXT", "a0\r\n");
    make_file("SUB/A.TXT.bak", "older\r\n");
    // Frees the fallback name, which still holds v1 from the loop. With SUB/A.TXT.bak taken, a0
    // can then go there without a question.
    ASSERT_EQ(std::remove("ZEB_EDIT.BAK"), 0);
    load_lines({"a1"});
    EXPECT_EQ(write_file("SUB/A.TXT"), 0);
    EXPECT_EQ(file_bytes("SUB/A.TXT"), "a1\r\n");
    EXPECT_EQ(file_bytes("SUB/A.TXT.bak"), "older\r\n");
    EXPECT_EQ(file_bytes("ZEB_EDIT.BAK"), "a0\r\n");
}

TEST_F(write_file_test, bang_and_prompt_choose_the_path) {
    struct path_case {
        const char* argument;
        const char* file_name;
        const char* reply; // nullptr: no prompt expected
        const char* written;
    };
    const std::string long_bang = "!" + std::string(80, 'x'); // the rest is ignored, however long
    // An argument starting with '!' takes file_name without asking, and an empty argument asks; in
    // the reply, '!' again stands for file_name. Any other argument or reply is the path itself.
    const path_case cases[] = {
        {"", "EDIT.TXT", long_bang.c_str(), "EDIT.TXT"},
        {"!ignored", "EDIT.TXT", nullptr, "EDIT.TXT"},
        {"", "EDIT.TXT", "!", "EDIT.TXT"},
        {"", "EDIT.TXT", "!anything", "EDIT.TXT"},
        {"", "EDIT.TXT", "TYPED.TXT", "TYPED.TXT"},
        {"!", "", "TYPED.TXT", "TYPED.TXT"}, // an empty file_name means asking
        {"ARG.TXT", "EDIT.TXT", nullptr, "ARG.TXT"},
    };
    for (const path_case& c : cases) {
        SetUp();
        // A prompt left on row 2 by the case before would otherwise pass for one shown by this
        // call.
        screen.clear_window();
        load_lines({"text"});
        set_file_name(c.file_name);
        settings.write_mode = 1;
        if (c.reply) reply(c.reply);
        EXPECT_EQ(write_file(c.argument), 0) << c.argument;
        EXPECT_EQ(directory_listing(), c.written)
            << c.argument << " / " << (c.reply ? c.reply : "");
        EXPECT_EQ(file_bytes(c.written), "text\r\n");
        // rfind at position 0 matches only at the start of the row, so this demands a prompt
        // exactly when the case queued a reply.
        EXPECT_EQ(screen.row_trimmed(2).rfind("write_file DISK file name =>", 0) == 0,
                  c.reply != nullptr);
        EXPECT_TRUE(replies.empty());
        ASSERT_EQ(std::remove(c.written), 0);
    }
}

TEST_F(write_file_test, empty_reply_writes_nothing_and_waits) {
    for (const char* answer : {"", "!"}) { // "!" with no file_name is empty too
        SetUp();
        screen.clear_window();
        load_lines({"text"});
        reply(answer);
        // The first reply answers the prompt and this one ends the wait after the error, so the
        // queue must be empty at the end.
        reply("seen");
        EXPECT_EQ(write_file(""), -1);
        EXPECT_EQ(directory_listing(), "");
        const std::string error = std::strerror(ENOENT);
        EXPECT_TRUE(on_screen(error + "\n")) << screen_text();
        EXPECT_FALSE(on_screen(": " + error)) << "no path and no colon";
        EXPECT_FALSE(on_screen("Saveing"));
        EXPECT_TRUE(replies.empty()) << "a reply line was awaited after the error";
    }
}

// A directory cannot be opened for writing, which gives a sure failure with EISDIR. DIR must keep
// its name, since a backup made too early would have renamed it.
TEST_F(write_file_test, unwritable_path_is_reported_and_nothing_moves) {
    ASSERT_EQ(mkdir("DIR", 0755), 0);
    load_lines({"text"});
    reply("seen");
    EXPECT_EQ(write_file("DIR"), -1);
    EXPECT_TRUE(on_screen("DIR: " + std::string(std::strerror(EISDIR)))) << screen_text();
    EXPECT_EQ(screen.colour_at(1, screen.cursor_row() - 1), text_colour::red);
    EXPECT_EQ(directory_listing(), "DIR") << "no backup rename before the open";
    EXPECT_TRUE(replies.empty());
}

// The existing file's name is 63 characters long and the reply repeats the same letter 70 times. A
// reply cut to 63 would name that very file and overwrite it.
TEST_F(write_file_test, long_reply_is_refused_rather_than_cut_to_another_name) {
    settings.write_mode = 1;
    std::string name63(63, 'n');
    make_file(name63, "old\r\n");
    load_lines({"new"});
    reply(std::string(70, 'n'));
    reply("seen");
    EXPECT_EQ(write_file(""), -1);
    EXPECT_EQ(file_bytes(name63), "old\r\n");
    EXPECT_EQ(directory_listing(), name63);
}

TEST_F(write_file_test, full_disk_keeps_the_old_file_and_fails) {
    settings.write_mode = 1;
    const std::string old_text = "precious\r\n";
    make_file("FULL.TXT", old_text);
    // Each line takes 70 characters plus CR and LF, so the text comes to 200 * 72 = 14400 bytes
    // and the write must fail partway.
    std::vector<std::string> many(200, std::string(70, 'x'));
    load_lines(many);
    reply("seen");
    // In a child, a file size limit makes writing past 4 KiB fail (EFBIG).
    int result = test::in_child([this] {
        // By default SIGXFSZ kills the process; once ignored, the write returns EFBIG and the
        // error path can run.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        // Each step returns its own number, so a failed check on result tells which step went
        // wrong.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        if (write_file("FULL.TXT") != -1) return 3;
        if (!on_screen("FULL.TXT: " + std::string(std::strerror(EFBIG)))) return 4;
        return replies.empty() ? 0 : 5;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file_bytes("FULL.TXT"), old_text);
    EXPECT_EQ(directory_listing(), "FULL.TXT") << "no backup, no temporary file";
}

TEST_F(write_file_test, locked_directory_is_written_in_place_after_a_copy_backup) {
    settings.write_mode = 1;
    ASSERT_EQ(mkdir("RO", 0755), 0);
    make_file("RO/FILE.TXT", "old\r\n");
    load_lines({"new"});
    std::string scratch = dir.path();
    int result = test::in_child([scratch] {
        // Permission bits do not stop root, so the child gives up its privileges before it relies
        // on the locked directory.
        if (!test::become_ordinary_user(scratch)) return 2;
        // Without write permission on RO no name can be added or renamed there, which rules out a
        // temporary file and a .bak beside the file. FILE.TXT itself can still be opened and
        // rewritten.
        if (chmod("RO", 0555) != 0) return 3;
        return write_file("RO/FILE.TXT") == 0 ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file_bytes("RO/FILE.TXT"), "new\r\n");
    EXPECT_EQ(directory_listing("RO"), "FILE.TXT");
    EXPECT_EQ(directory_listing(), "RO ZEB_EDIT.BAK");
    EXPECT_EQ(file_bytes("ZEB_EDIT.BAK"), "old\r\n") << "the old text, copied before the write";
    struct stat info;
    ASSERT_EQ(stat("ZEB_EDIT.BAK", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "away from its directory, for its owner only";
}

} // namespace
} // namespace zeb
