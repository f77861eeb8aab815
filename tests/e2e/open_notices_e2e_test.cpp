// What zeb says when it opens a file that it might otherwise edit to pieces
// or leave forgotten: a text in another encoding, an emergency file left by
// a run that was cut off. Each notice waits for Enter and changes nothing.
#include "editing_session.h"

#include "call_hold.h"
#include "iconv_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zeb::test {

namespace {

const char memo[] = "# 買い物メモ\r\n"
                    "- りんご（ふじ）3個\r\n"
                    "- 牛乳 2本\r\n"
                    "TODO: 八百屋さんに電話する\r\n";

// Start zeb on notes.txt holding bytes, in a fresh directory.
struct opened_file {
    explicit opened_file(const std::string& bytes, const std::string& extra_name = "")
        : session(prepare(bytes, extra_name)) {}
    session_options prepare(const std::string& bytes, const std::string& extra_name) {
        dir.write("notes.txt", bytes);
        if (!extra_name.empty()) dir.write(extra_name, "left\r\n");
        return {.args = {"notes.txt"}, .directory = dir.path()};
    }
    temp_dir dir;
    terminal_session session;
};

} // namespace

TEST(open_notices_e2e, a_text_in_utf8_or_euc_jp_is_named_and_left_as_it_is) {
    const std::string sjis = to_sjis(memo);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", iconv_text(sjis, "CP932", "UTF-8")},
        {"EUC-JP", iconv_text(sjis, "CP932", "EUC-JP-MS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened_file f(c.bytes);
        const std::string warning =
            std::string("this text looks like ") + c.name + ", but zeb edits Shift-JIS !! ok?";
        ASSERT_TRUE(f.session.wait_for_text(warning)) << f.session.screen_text();
        EXPECT_FALSE(screen_shows(f.session, "FILE=notes.txt")) << "it waits for Enter";
        f.session.press("Enter");
        ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
        EXPECT_FALSE(screen_shows(f.session, "looks like"));
        send_command(f.session, "qy");
        EXPECT_EQ(f.session.wait_exit(), 0);
        EXPECT_TRUE(f.dir.read("notes.txt") == c.bytes) << "the file is untouched";
    }
}

TEST(open_notices_e2e, shift_jis_and_ascii_open_without_a_word_and_r_is_checked_too) {
    opened_file f(to_sjis(memo));
    f.dir.write("plain.txt", "just ASCII\r\n");
    f.dir.write("utf8.txt", iconv_text(to_sjis("漢字の行\r\n"), "CP932", "UTF-8"));
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    EXPECT_EQ(f.session.row(2), "# 買い物メモ");
    send_command(f.session, "r plain.txt");
    ASSERT_TRUE(f.session.wait_for_row(3, "just ASCII")) << f.session.screen_text();
    send_command(f.session, "r utf8.txt");
    ASSERT_TRUE(f.session.wait_for_text("this text looks like UTF-8")) << f.session.screen_text();
    f.session.press("Enter");
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    EXPECT_FALSE(screen_shows(f.session, "looks like"));
}

TEST(open_notices_e2e, an_emergency_file_from_a_hang_up_is_named_at_the_next_start) {
    std::string saved;
    {
        editing_session e("abc\r\n");
        ASSERT_TRUE(e.status("X0 Y0")) << e.session.screen_text();
        e.session.type("new ");
        ASSERT_TRUE(e.status("X4 Y0")) << e.session.screen_text();
        e.session.hang_up();
        EXPECT_EQ(e.session.wait_exit(), 128 + SIGHUP);
        saved = e.dir.read("notes.txt.save").value_or("");
        ASSERT_EQ(saved, "new abc\r\n");
        // The next start, in the same directory.
        terminal_session next({.args = {"notes.txt"}, .directory = e.dir.path()});
        ASSERT_TRUE(next.wait_for_text("notes.txt.save holds text saved when zeb was cut off"))
            << next.screen_text();
        EXPECT_TRUE(next.wait_for_text("it is left as it is")) << next.screen_text();
        EXPECT_FALSE(screen_shows(next, "FILE=notes.txt")) << "it waits for Enter";
        next.press("Enter");
        ASSERT_TRUE(next.wait_for_text("FILE=notes.txt")) << next.screen_text();
        EXPECT_EQ(next.row(2), "abc") << "the file itself is what is edited";
        send_command(next, "qy");
        EXPECT_EQ(next.wait_exit(), 0);
        EXPECT_EQ(e.dir.read("notes.txt.save"), saved) << "nothing removed";
    }
    // Several of them: the first is named with the count of the others.
    opened_file f("abc\r\n", "notes.txt.save.2");
    ASSERT_TRUE(f.session.wait_for_text("notes.txt.save.2 holds text")) << f.session.screen_text();
    f.dir.write("notes.txt.save.7", "left\r\n");
    f.session.press("Enter");
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    send_command(f.session, "qy");
    EXPECT_EQ(f.session.wait_exit(), 0);
    f.dir.write("notes.txt.save", "left\r\n");
    terminal_session again({.args = {"notes.txt"}, .directory = f.dir.path()});
    EXPECT_TRUE(again.wait_for_text("notes.txt.save and 2 more hold text")) << again.screen_text();
    EXPECT_TRUE(again.wait_for_text("they are left as they are")) << again.screen_text();
}

// The directory of the file is gone when the terminal hangs up: the text
// goes to zeb.save in the working directory, and the next start names it
// with the file it came from, whatever file that start opens.
TEST(open_notices_e2e, a_save_away_from_its_file_is_named_with_the_file_at_the_next_start) {
    editing_session e("abc\r\n", {}, "sub/notes.txt");
    e.session.type("x");
    ASSERT_TRUE(e.status("X1 Y0")) << e.session.screen_text();
    ASSERT_EQ(::unlink(e.dir.path("sub/notes.txt").c_str()), 0);
    ASSERT_EQ(::rmdir(e.dir.path("sub").c_str()), 0);
    e.session.hang_up();
    EXPECT_EQ(e.session.wait_exit(), 128 + SIGHUP);
    ASSERT_EQ(e.dir.read("zeb.save"), "xabc\r\n");

    e.dir.write("other.txt", "def\r\n");
    terminal_session next({.args = {"other.txt"}, .directory = e.dir.path()});
    ASSERT_TRUE(next.wait_for_text("zeb.save holds text saved when zeb was cut off; it came from"))
        << next.screen_text();
    EXPECT_TRUE(next.wait_for_text(e.dir.path("sub/notes.txt"))) << next.screen_text();
    next.press("Enter");
    ASSERT_TRUE(next.wait_for_text("FILE=other.txt")) << next.screen_text();
    EXPECT_EQ(e.dir.read("zeb.save"), "xabc\r\n") << "nothing removed";
}

// An emergency save takes its name only once the whole text is on disk: cut
// off before that (held at the rename, then killed), it leaves no name that
// the next start would take for a whole save, only its temporary file.
TEST(open_notices_e2e, an_emergency_save_cut_off_is_never_announced_as_whole) {
    temp_dir dir;
    const std::string text = numbered_lines(3000);
    dir.write("notes.txt", text);
    call_hold hold(dir.path());
    terminal_session s(
        {.args = {"notes.txt"}, .env = hold.env("renameat2"), .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("X0 Y0")) << s.screen_text();
    s.type("x");
    ASSERT_TRUE(s.wait_for_text("X1 Y0")) << s.screen_text();
    ::kill(s.pid(), SIGTERM);
    ASSERT_EQ(hold.wait_held(), "renameat2");
    EXPECT_EQ(dir.read("notes.txt.save"), std::nullopt) << "no name before the text is whole";
    EXPECT_EQ(dir.read("notes.txt.save.zeb-" + std::to_string(s.pid()) + ".tmp"), "x" + text);
    ::kill(s.pid(), SIGKILL); // a shutdown that does not wait
    EXPECT_EQ(s.wait_exit(), 128 + SIGKILL);

    terminal_session next({.args = {"notes.txt"}, .directory = dir.path()});
    ASSERT_TRUE(next.wait_for_text("X0 Y0")) << "no notice\n" << next.screen_text();
}

} // namespace zeb::test
