// What zeb says when it opens a file that it might otherwise edit to pieces
// or leave forgotten: a text in another encoding, an emergency file left by
// a run that was cut off. Each notice waits for Enter and changes nothing.
#include "editing_session.h"

#include "iconv_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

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

} // namespace zeb::test
