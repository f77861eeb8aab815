// Files as they are found on real disks: sources with tabs, a ChangeLog, mail
// in ISO-2022-JP, an old text whose lines end in CR alone, DOS files padded
// or followed by text after a Ctrl-Z, and a long name on a narrow screen.
// zeb reads what is there, says what it cannot edit as it is, and every
// question it waits on shows whole.
#include "editing_session.h"

#include "iconv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::test {

namespace {

// Start zeb on NAME holding bytes, in a fresh directory.
struct opened_file {
    // The parameter name hides the member here, while prepare reads the member. That works because
    // members are built in the order they are declared: name, then dir, then session, whose
    // options come from prepare.
    explicit opened_file(const std::string& bytes, const std::string& name = "notes.txt",
                         int columns = 80)
        : name(name), session(prepare(bytes, columns)) {}
    // Runs while session is still being built, so it may use only name and dir. The file is on
    // disk before the options are returned, so the editor cannot start ahead of it. The bytes go
    // in unconverted; a caller who wants Shift-JIS passes them through to_sjis.
    session_options prepare(const std::string& bytes, int columns) {
        dir.write(name, bytes);
        return {.columns = columns, .args = {name}, .directory = dir.path()};
    }
    // Once text shows, the question after it ends in "ok?" on the cursor's
    // row, the cursor just past its space, and zeb waits there.
    void expect_question_in_view(const std::string& text) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on to its next step.
        ASSERT_TRUE(session.wait_for_text(text)) << session.screen_text();
        session.wait_quiet();
        const cell_position at = session.cursor();
        const std::string row = session.row(at.row);
        // The size is tested first because size() - 3 would wrap around on a shorter row, and
        // compare throws when its start lies past the end.
        EXPECT_TRUE(row.size() >= 3 && row.compare(row.size() - 3, 3, "ok?") == 0)
            << "row " << at.row << ":\n"
            << session.screen_text();
        // Columns count from 1 and the row comes without its trailing blanks. A row of 7
        // characters ends in column 7, its space is column 8 and the cursor stands in column 9,
        // hence the 2. size() counts bytes, so this holds for a row in ASCII only.
        EXPECT_EQ(at.column, static_cast<int>(row.size()) + 2) << session.screen_text();
        EXPECT_FALSE(screen_shows(session, "FILE=")) << "it waits";
    }
    // Keep this order: session needs the file that dir holds, and dir needs name. Destruction runs
    // backwards, so the session ends before its directory goes.
    std::string name;
    temp_dir dir;
    terminal_session session;
};

std::string lines_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

} // namespace

TEST(real_files_e2e, a_tab_line_is_cut_once_as_the_same_line_without_tabs) {
    // A short line that must stay whole, then three that pass the width in different ways:
    // full-width text after tabs, a long ASCII line behind one tab, and a tab that itself
    // straddles the cut.
    const std::vector<std::string> source = {
        "/* 設定を読む */",
        "/*\t\tこの関数は設定ファイルを読み込み、見つからないときは既定値を使うようにする。 */",
        "\tprint \"<META content=\\\"text/html; charset=Shift_JIS\\\" "
        "http-equiv=\\\"Content-Type\\\">\";",
        std::string(76, 'u') + "\tEND",
    };
    const std::vector<std::string> stored = {
        "/* 設定を読む */",
        "/*        この関数は設定ファイルを読み込み、見つからないときは既定値を使うよう",
        "にする。 */",
        "    print \"<META content=\\\"text/html; charset=Shift_JIS\\\" http-equiv=\\\"Content",
        "-Type\\\">\";",
        std::string(76, 'u') + "  ",
        "  END",
    };
    opened_file f(to_sjis(lines_of(source)), "config.c");
    ASSERT_TRUE(f.session.wait_for_text("FILE=config.c")) << f.session.screen_text();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::string shown = stored[i];
        // A row is read without its trailing blanks, so the two spaces after the u's must go
        // before the comparison. Only the saved file, compared below, shows that they are kept.
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(f.session.row(static_cast<int>(i) + 2), shown) << f.session.screen_text();
    }
    // Text starts on row 2, so the seven lines fill rows 2 to 8 and row 9 must be blank. A line
    // cut once too often would push text into it.
    EXPECT_EQ(f.session.row(static_cast<int>(stored.size()) + 2), "");
    send_command(f.session, "W !");
    EXPECT_TRUE(f.session.wait_until([&] {
        return f.dir.read("config.c") == to_sjis(lines_of(stored));
    })) << from_sjis(f.dir.read("config.c").value_or(""));
}

TEST(real_files_e2e, utf8_iso_2022_jp_and_cr_only_texts_are_told_and_enter_reads_them) {
    const std::string changelog = "2004-01-10  Yamada Taro  <taro@example.jp>\n\n"
                                  "\t* main.c (read_config): 起動時に設定ファイルを読み、"
                                  "見つからないときは既定値を使う。\n"
                                  "\t* README: 使い方を追記。\n";
    // Only the body is converted. The headers are plain ASCII, so the first row reads the same
    // whatever becomes of the Japanese below it.
    const std::string mail_body = "山田です。\n明日の会議は十時からです。\n";
    const std::string mail = "From: taro@example.jp\nSubject: meeting\n\n" +
                             iconv_text(mail_body, "UTF-8", "ISO-2022-JP");
    // Each question must be the one for its kind of text. In the last case the bytes are good
    // Shift-JIS and only the line ends are odd: both BASIC lines land on one row, with nothing
    // shown for the CR between them.
    const struct {
        const char* what;
        std::string bytes;
        std::string question;
        std::string first_row; // what Enter reads
    } cases[] = {
        {"a ChangeLog in UTF-8", changelog,
         "this text looks like UTF-8, but zeb edits Shift-JIS !! ok?",
         "2004-01-10  Yamada Taro  <taro@example.jp>"},
        {"mail in ISO-2022-JP", mail,
         "this text looks like ISO-2022-JP, but zeb edits Shift-JIS !! ok?",
         "From: taro@example.jp"},
        {"a PC-8801 text", to_sjis("10 PRINT \"ｺﾝﾆﾁﾊ\"\r20 GOTO 10\r"),
         "its lines end in CR alone, so zeb reads it as one long line !! ok?",
         "10 PRINT \"ｺﾝﾆﾁﾊ\"20 GOTO 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opened_file f(c.bytes);
        f.expect_question_in_view(c.question);
        f.session.press("Enter");
        ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
        EXPECT_EQ(f.session.row(2), c.first_row);
        send_command(f.session, "qy");
        EXPECT_EQ(f.session.wait_exit(), 0);
        // Compared byte for byte, so even a change of line ends from LF to CR LF would show.
        EXPECT_TRUE(f.dir.read("notes.txt") == c.bytes) << "the file is untouched";
    }
}

TEST(real_files_e2e, a_no_ends_zeb_at_start_with_status_3_and_reads_nothing_at_r) {
    const std::string utf8 = iconv_text(to_sjis("漢字の行\r\n"), "CP932", "UTF-8");
    for (const char* no : {"n", "Esc"}) {
        SCOPED_TRACE(no);
        opened_file f(utf8);
        ASSERT_TRUE(f.session.wait_for_text("this text looks like UTF-8"))
            << f.session.screen_text();
        f.session.press(no);
        // The letter is a typed reply and needs Enter to send it; Esc answers by itself.
        if (std::string(no) == "n") f.session.press("Enter");
        EXPECT_EQ(f.session.wait_exit(), 3) << f.session.screen_text();
        EXPECT_TRUE(f.dir.read("notes.txt") == utf8) << "the file is untouched";
        EXPECT_EQ(f.dir.read("notes.txt.bak"), std::nullopt);
    }
    // At r, a no leaves the text as it was; Enter at a second r reads.
    opened_file f(to_sjis("one\r\ntwo\r\n"));
    // Written with the editor already started on notes.txt; it matters only once r names it.
    f.dir.write("utf8.txt", utf8);
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    send_command(f.session, "r utf8.txt");
    ASSERT_TRUE(f.session.wait_for_text("this text looks like UTF-8")) << f.session.screen_text();
    f.session.type("n");
    f.session.press("Enter");
    // The status line is gone while a question waits, so its return tells that the answer was
    // taken and the rows can be checked.
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    EXPECT_EQ(f.session.row(2), "one");
    EXPECT_EQ(f.session.row(3), "two");
    EXPECT_EQ(f.session.row(4), "");
    send_command(f.session, "r utf8.txt");
    ASSERT_TRUE(f.session.wait_for_text("this text looks like UTF-8")) << f.session.screen_text();
    f.session.press("Enter");
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    EXPECT_EQ(f.session.row(4), "two");
    // UTF-8 bytes taken as Shift-JIS show as other characters, so the row is only checked not to
    // be "two". With "two" moved from row 3 to row 4, exactly one line came in between.
    EXPECT_NE(f.session.row(3), "two") << "the UTF-8 line went in below line 0";
}

TEST(real_files_e2e, text_after_a_ctrl_z_is_asked_about_at_a_save_and_padding_is_not) {
    // A DOS file padded to its 128-byte block: saved without a question.
    std::string padded = to_sjis("10 REM 漢字\r\n");
    // The text is 13 bytes in Shift-JIS: 7 of ASCII, 4 for the two kanji and CR LF. One Ctrl-Z and
    // 114 NULs bring it to 128.
    padded += std::string(1, '\x1a') + std::string(128 - padded.size() - 1, '\0');
    {
        opened_file f(padded);
        ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
        send_command(f.session, "W !");
        // The save drops the Ctrl-Z and the NULs, leaving the 13 bytes of text.
        EXPECT_TRUE(f.session.wait_until([&] {
            return f.dir.read("notes.txt") == to_sjis("10 REM 漢字\r\n");
        })) << f.session.screen_text();
        EXPECT_FALSE(screen_shows(f.session, "write it anyway"));
    }
    // Text after the Ctrl-Z: read in part, and the save names it.
    const std::string secret = "abc\r\n\x1aXYZ secret\r\n";
    opened_file f(secret);
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    EXPECT_EQ(f.session.row(2), "abc");
    EXPECT_EQ(f.session.row(3), "");
    send_command(f.session, "W !");
    // The count starts after the Ctrl-Z itself: "XYZ secret" is 10 bytes and its CR LF 2.
    ASSERT_TRUE(f.session.wait_for_text("notes.txt: 12 bytes after a Ctrl-Z are not in the editor"))
        << f.session.screen_text();
    ASSERT_TRUE(f.session.wait_for_text("write it anyway? y/[n]")) << f.session.screen_text();
    // Enter alone takes the answer in brackets, which is no.
    f.session.press("Enter");
    ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
    EXPECT_TRUE(f.dir.read("notes.txt") == secret) << "nothing written";
    send_command(f.session, "W !");
    ASSERT_TRUE(f.session.wait_for_text("write it anyway? y/[n]")) << f.session.screen_text();
    f.session.type("y");
    f.session.press("Enter");
    EXPECT_TRUE(f.session.wait_until([&] { return f.dir.read("notes.txt") == "abc\r\n"; }))
        << f.session.screen_text();
    // The backup is the whole old file, with the Ctrl-Z and the 12 bytes the editor never held.
    EXPECT_TRUE(f.dir.read("notes.txt.bak") == secret) << "the backup keeps it";
}

TEST(real_files_e2e, every_question_of_opening_a_long_name_shows_whole_on_any_width) {
    // UTF-8 text with NUL bytes, and an emergency file beside it: three
    // questions, each after a message that holds the long name.
    const std::string name = "a-manual-copied-from-an-old-pc98-floppy-disk-chapter-1.txt";
    // The length 6 is given because a string built from the bare literal would end at its first
    // NUL. The two NULs are the "2 byte(s)" of the second question.
    const std::string bytes =
        iconv_text(to_sjis("第一章\r\n"), "CP932", "UTF-8") + std::string("x\0\0y\r\n", 6);
    // The name has 58 characters: more than a row of 40, all but two columns of a row of 60, and
    // with room to spare only at 80.
    for (int columns : {40, 60, 80}) {
        SCOPED_TRACE(columns);
        opened_file f(bytes, name, columns);
        // The editor is already running here, but the question about this file comes third, after
        // two answers not yet given.
        f.dir.write(name + ".save", "left\r\n");
        f.expect_question_in_view("looks like UTF-8");
        f.session.press("Enter");
        f.expect_question_in_view("0x7F !! ok?");
        EXPECT_TRUE(screen_shows(f.session, "NUL code in file: 2 byte(s)"))
            << f.session.screen_text();
        f.session.press("Enter");
        f.expect_question_in_view("get its text back");
        EXPECT_TRUE(screen_shows(f.session, "...")) << "the name shortened in the middle";
        // The match begins with the last letters of the emergency file's name, so the shortening
        // must leave the end of the name standing.
        EXPECT_TRUE(screen_shows(f.session, "save holds text saved when zeb"))
            << f.session.screen_text();
        f.session.press("Enter");
        EXPECT_TRUE(f.session.wait_for_text("FILE=")) << f.session.screen_text();
    }
}

} // namespace zeb::test
