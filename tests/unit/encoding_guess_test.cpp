#include "files/encoding_guess.h"

#include "files/read_file.h"
#include "iconv_text.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <stdexcept>

namespace zeb::test {

namespace {

using texts = std::vector<std::string>;

// Japanese texts that the editor's tests open as Shift-JIS files, written
// here in UTF-8 for reading; each test makes its Shift-JIS form first and
// the other two from that.
const char* const japanese_texts[] = {
    "# 買い物メモ\r\n- りんご（ふじ）3個\r\n- 牛乳 2本\r\n- 食パン\r\nTODO: "
    "八百屋さんに電話する\r\n",
    "漢字の行\r\n",
    "古い内容\r\n",
    "日本語\n",
    "first\r\nsecond\r\nthird\r\nfourth\r\nfifth\r\n漢字\r\n",
    "abc\r\n日本\r\n",
    "日本a\r\nnext\r\n",
    "※→±αЖ─①x\r\n",
    "日本語のテキストABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n",
    "the 漢字 text here\r\n",
    "半角ｶﾅ\r\n",
    "漢字かな",
    "～＼\r\n",
    "字\r\n",
    // One file line of 121 bytes in UTF-8: the read cuts it into stored
    // lines, through a UTF-8 character.
    "xこれは長い行です。これは長い行です。これは長い行です。これは長い行です。\r\n",
    // A ChangeLog: a TAB line longer than a stored line.
    "2004-01-10  山田 太郎  <taro@example.jp>\n\n\t* main.c (read_config): "
    "起動時に設定ファイルを読み、見つからないときは既定値を使う。\n",
    // 78 bytes in UTF-8 whose last byte (0x82) may be a Shift-JIS first byte.
    "ああああああああああああああああああああああああああ\r\nnext\r\n",
};

const char* const ascii_texts[] = {
    "abc\r\n",
    "",
    "line 0\r\nline 1\r\n",
    "tabs\tand ~\\ {braces}\r\n\x1a",
};

} // namespace

class encoding_guess_test : public test_editor {
  protected:
    // Read bytes as a file at start-up; true when the warning was shown (a
    // reply is queued for it). The text must be stored exactly as without.
    bool warned_at_read(const std::string& bytes, const std::string& name) {
        init_line_store();
        edit.current_line = -1;
        edit.window_row = -1;
        screen.clear_window();
        make_file(name, bytes);
        replies.clear();
        reply("");
        read_file(name.c_str());
        EXPECT_TRUE(store_is_consistent());
        std::string stored;
        for (const std::string& line : lines()) stored += line;
        std::string plain;
        for (char c : bytes)
            if (c != '\r' && c != '\n' && c != '\x1a')
                plain += c == '\t' ? "    " : std::string(1, c);
        EXPECT_EQ(stored, plain) << name << ": the text is read as it is";
        const bool waited = replies.empty();
        for (int row = 1; row <= 25; ++row) {
            const std::string text = screen.row_bytes(row);
            if (text.find("but zeb edits Shift-JIS") != std::string::npos ||
                text.find("lines end in CR alone") != std::string::npos) {
                EXPECT_TRUE(waited) << name << ": the warning waits for a reply";
                return true;
            }
        }
        EXPECT_FALSE(waited) << name << ": nothing else waits";
        return false;
    }
    bool screen_holds(const std::string& text) const {
        for (int row = 1; row <= 25; ++row)
            if (screen.row_bytes(row).find(text) != std::string::npos) return true;
        return false;
    }
    scratch_dir dir;
};

TEST_F(encoding_guess_test, every_utf8_and_euc_jp_text_is_named_and_no_shift_jis_one) {
    for (const char* text : japanese_texts) {
        const std::string sjis = iconv_text(text, "UTF-8", "CP932");
        const std::string utf8 = iconv_text(sjis, "CP932", "UTF-8");
        const std::string euc = iconv_text(sjis, "CP932", "EUC-JP-MS");
        SCOPED_TRACE(text);
        EXPECT_EQ(guess_encoding(sjis), text_encoding::shift_jis);
        EXPECT_EQ(guess_encoding(utf8), text_encoding::utf8);
        EXPECT_EQ(guess_encoding(euc), text_encoding::euc_jp);
        EXPECT_FALSE(warned_at_read(sjis, "SJIS.TXT"));
        EXPECT_TRUE(warned_at_read(utf8, "UTF8.TXT"));
        EXPECT_TRUE(screen_holds("this text looks like UTF-8, but zeb edits Shift-JIS !! ok?"));
        EXPECT_TRUE(warned_at_read(euc, "EUC.TXT"));
        EXPECT_TRUE(screen_holds("this text looks like EUC-JP, but zeb edits Shift-JIS !! ok?"));
        std::string jis;
        try {
            jis = iconv_text(sjis, "CP932", "ISO-2022-JP");
        } catch (const std::runtime_error&) {
            continue; // a character that ISO-2022-JP has no code for
        }
        EXPECT_EQ(guess_encoding(jis), text_encoding::iso_2022_jp);
        EXPECT_TRUE(warned_at_read(jis, "JIS.TXT"));
        EXPECT_TRUE(
            screen_holds("this text looks like ISO-2022-JP, but zeb edits Shift-JIS !! ok?"));
    }
    for (const char* text : ascii_texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(guess_encoding(text), text_encoding::shift_jis);
        EXPECT_FALSE(warned_at_read(text, "ASCII.TXT"));
    }
}

TEST_F(encoding_guess_test, broken_and_ambiguous_bytes) {
    struct row {
        const char* what;
        std::string bytes;
        text_encoding expected;
    } rows[] = {
        {"broken Shift-JIS is no other encoding", "ab\x81\r\nx\x9f\n", text_encoding::shift_jis},
        {"over-long UTF-8 is not UTF-8", "\xc0\xaf\xe0\x80\xaf", text_encoding::shift_jis},
        {"a UTF-16 surrogate is not UTF-8", "\xed\xa0\x80", text_encoding::shift_jis},
        {"Latin letters in UTF-8", "caf\xc3\xa9\n", text_encoding::utf8},
        {"a UTF-8 character cut at the end of the bytes", "\xe6\x97\xa5\xe6\x9c",
         text_encoding::utf8},
        // ｶﾀｶﾅ ﾃｷｽﾄ ﾃﾞｽ: a run of odd length is no EUC-JP.
        {"half-width katakana words stay Shift-JIS",
         "\xb6\xc0\xb6\xc5 \xc3\xb7\xbd\xc4 \xc3\xde\xbd\n", text_encoding::shift_jis},
        // ｱｲｳﾟ alone reads as two first-level kanji in EUC-JP: named, on purpose.
        {"a short even run of half-width katakana", "\xb1\xb2\xb3\xdf\n", text_encoding::euc_jp},
        {"EUC-JP kana", "\xa4\xa2\xa4\xa4\n", text_encoding::euc_jp},
        {"random high bytes are nothing", "\x80\xff\xfe\n", text_encoding::shift_jis},
        {"ISO-2022-JP", "Re: \x1b$B$3$s$K$A$O\x1b(B\r\n", text_encoding::iso_2022_jp},
        {"its older escape", "\x1b$@$3$s\x1b(J\n", text_encoding::iso_2022_jp},
        {"ASCII escape sequences are not", "\x1b[1mbold\x1b[m\x1b(B\n", text_encoding::shift_jis},
        {"a switch among 8-bit bytes is not", "\x1b$B$3\x1b(B\x82\xa0\n", text_encoding::shift_jis},
    };
    for (const row& r : rows) EXPECT_EQ(guess_encoding(r.bytes), r.expected) << r.what;
}

TEST_F(encoding_guess_test, lines_that_end_in_cr_alone_are_told) {
    const struct {
        std::string bytes;
        bool told;
    } cases[] = {
        {"one\rtwo\rthree\r", true},   {"\x82\xa0\r\x82\xa2\r\x1a", true},
        {"one\r\ntwo\r\n", false},     {"one\rtwo\nthree\r", false}, // an LF: its lines end in LF
        {"no line end at all", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(warned_at_read(c.bytes, "MAC.TXT"), c.told);
        EXPECT_EQ(
            screen_holds("its lines end in CR alone, so zeb reads it as one long line !! ok?"),
            c.told);
    }
}

TEST_F(encoding_guess_test, a_no_reads_nothing_and_enter_or_y_reads_the_text) {
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\r\n";
    make_file("UTF8.TXT", utf8);
    // At start-up a no leaves the store with its one empty line.
    init_line_store();
    edit.current_line = -1;
    edit.window_row = -1;
    replies.clear();
    reply("n");
    EXPECT_EQ(read_file("UTF8.TXT"), read_refused);
    EXPECT_EQ(lines(), texts{""});
    // Each answer to the question of an r, in a store of two lines.
    const struct {
        const char* answer;
        bool read;
    } cases[] = {{"", true}, {"y", true}, {"n", false}, {"N", false}, {"\x1b", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        load_lines({"one", "two"});
        replies.clear();
        reply(c.answer);
        EXPECT_EQ(read_file("UTF8.TXT"), c.read ? 0 : read_refused);
        EXPECT_TRUE(replies.empty()) << "the question waited";
        EXPECT_TRUE(store_is_consistent());
        const texts read = {"one", "\xe6\x97\xa5\xe6\x9c\xac", "two"}, untouched = {"one", "two"};
        EXPECT_EQ(lines(), c.read ? read : untouched);
        EXPECT_EQ(edit.current_line, 0);
    }
}

TEST_F(encoding_guess_test, a_read_that_the_line_limit_stops_is_weighed_on_what_it_read) {
    settings.max_lines = 3;
    std::string utf8;
    for (int i = 0; i < 10; ++i) utf8 += "\xe6\x97\xa5\xe6\x9c\xac\r\n";
    init_line_store();
    edit.current_line = -1;
    edit.window_row = -1;
    make_file("UTF8.TXT", utf8);
    reply("");
    reply("");
    EXPECT_EQ(read_file("UTF8.TXT"), 0);
    EXPECT_TRUE(screen_holds("buf limit over !! ok?"));
    EXPECT_TRUE(screen_holds("this text looks like UTF-8"));
    EXPECT_EQ(lines().size(), 4u);
}

TEST_F(encoding_guess_test, a_read_with_r_is_guessed_on_its_own_lines) {
    // The text already in the store is UTF-8; the file read into it is not.
    load_lines({"\xe6\x97\xa5\xe6\x9c\xac"});
    make_file("SJIS.TXT", iconv_text("漢字\r\n", "UTF-8", "CP932"));
    read_file("SJIS.TXT");
    EXPECT_FALSE(screen_holds("this text looks like"));
    EXPECT_EQ(lines().size(), 2u);
}

} // namespace zeb::test
