// What the documentation promises, checked on the real program: --help and
// --version, the example key file's keys, the installed files, and the
// screenshot in doc/ that the README shows.
#include "editing_session.h"
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <wchar.h>

namespace zeb::test {

namespace {

// Both paths are namespace-scope strings built in the order they are declared, and
// example_key_file is made from source_dir, so source_dir has to stay first.
const std::string source_dir = ZEB_SOURCE_DIR;
const std::string example_key_file = source_dir + "/doc/ZEB.KEY";

// A session on name in a fresh directory, with the example key file.
struct with_key_file {
    // The comma expression runs prepare before the session is built, so the terminal session
    // starts with the file already on disk and the options filled in. options is a by-value
    // parameter, so changing it here does not touch the caller's object.
    explicit with_key_file(const std::string& cp932_text, session_options options = {})
        : session((prepare(cp932_text, options), options)) {}

    // Replaces directory, args and two environment entries; whatever else the caller set in
    // options is kept. It runs while session is not yet constructed, so it may use dir but must
    // not touch session.
    void prepare(const std::string& cp932_text, session_options& options) {
        dir.write("memo.txt", cp932_text);
        options.directory = dir.path();
        options.args = {"memo.txt"};
        options.env["ZEBFKEY"] = example_key_file;
        // A command that honours PAGER then prints straight through and ends, instead of waiting
        // for keys the tests do not send.
        options.env["PAGER"] = "cat";
    }
    bool started() { return session.wait_for_text("FILE=memo.txt"); }

    // dir must be declared before session: members are built in this order, and prepare writes
    // into dir while session is being initialised. Destruction goes the other way, so the session
    // is gone before its directory object.
    temp_dir dir;
    terminal_session session;
};

} // namespace

TEST(docs_e2e, help_and_version_print_and_leave_the_terminal_alone) {
    struct {
        const char* argument;
        std::vector<std::string> first_rows;
    } cases[] = {
        {"--help", {"Usage: zeb [FILE]", "       zeb --help | --version"}},
        {"--version", {"zeb " ZEB_VERSION}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        terminal_session s({.args = {c.argument}});
        EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
        // Index 0 is compared with screen row 1. Rows after the listed ones are not looked at, so
        // the help text may grow below its usage lines without a change here.
        for (std::size_t i = 0; i < c.first_rows.size(); ++i)
            EXPECT_EQ(s.row(static_cast<int>(i) + 1), c.first_rows[i]) << s.screen_text();
        // No escape sequence at all: no raw mode, keypad mode or screen clear.
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
        // Raw input would clear these two flags. They are read after the exit, so a program that
        // changed them and left without putting them back would fail here too.
        EXPECT_TRUE(s.modes().c_lflag & ICANON);
        EXPECT_TRUE(s.modes().c_lflag & ECHO);
    }
}

// The option is recognised when it stands alone; with another argument after it, the first
// argument is opened as a file. The status text FILE=--help and the file's text in row 2 show
// this.
TEST(docs_e2e, help_with_a_second_argument_is_a_file_name) {
    temp_dir dir;
    dir.write("--help", "abc\r\n");
    terminal_session s({.args = {"--help", "more"}, .directory = dir.path()});
    EXPECT_TRUE(s.wait_for_text("FILE=--help X0 Y0")) << s.screen_text();
    EXPECT_EQ(s.row(2), "abc");
    s.press("Shift+F10");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(docs_e2e, example_f3_lists_the_directory_and_waits_for_enter) {
    with_key_file e(to_sjis("abc\r\n"));
    // The name appears nowhere in the edited text or the status line, so finding it on the screen
    // means that the directory was listed.
    e.dir.write("neighbour.txt", "x");
    ASSERT_TRUE(e.started()) << e.session.screen_text();
    e.session.press("F3");
    ASSERT_TRUE(e.session.wait_for_text("Plese Type Return Key")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_text("neighbour.txt")) << e.session.screen_text();
    e.session.press("Enter");
    EXPECT_TRUE(e.session.wait_for_row(2, "abc")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_text("FILE=memo.txt")) << e.session.screen_text();
}

TEST(docs_e2e, example_f4_shows_the_diff_against_the_backup) {
    with_key_file e(to_sjis("新しい行\r\n"));
    // The test plants the backup itself, so no save is needed first. The two lines differ, which
    // gives one removed and one added line, and the signs also fix the direction of the diff: from
    // the backup to the file.
    e.dir.write("memo.txt.bak", to_sjis("古い行\r\n"));
    ASSERT_TRUE(e.started()) << e.session.screen_text();
    e.session.press("F4");
    ASSERT_TRUE(e.session.wait_for_text("Plese Type Return Key")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_text("-古い行")) << e.session.screen_text();
    EXPECT_TRUE(e.session.wait_for_text("+新しい行")) << e.session.screen_text();
}

TEST(docs_e2e, example_f5_saves_as_stored_not_in_tv_form) {
    // "xabc" has an even length: TV form would add a space to it.
    with_key_file e(to_sjis("abc\r\n日本\r\n"));
    ASSERT_TRUE(e.started()) << e.session.screen_text();
    e.session.type("x");
    // Waiting for X1 makes sure the typed letter has been taken in before F5 asks for the save.
    ASSERT_TRUE(e.session.wait_for_text("X1 Y0")) << e.session.screen_text();
    e.session.press("F5");
    const std::string expected = to_sjis("xabc\r\n日本\r\n");
    EXPECT_TRUE(e.session.wait_until([&] { return e.dir.read("memo.txt") == expected; }))
        << e.session.screen_text();
    // One read without polling is enough: the old text is put into the backup before the new text
    // appears under the file's name, and that new text has just been seen.
    EXPECT_EQ(e.dir.read("memo.txt.bak"), to_sjis("abc\r\n日本\r\n"));
    e.session.press("Shift+F10");
    EXPECT_EQ(e.session.wait_exit(), 0);
}

TEST(docs_e2e, example_f6_starts_a_shell_and_comes_back) {
    with_key_file e(to_sjis("abc\r\n"));
    ASSERT_TRUE(e.started()) << e.session.screen_text();
    e.session.press("F6");
    // The shell's prompt ("$ " or "# ") on the cleared screen.
    ASSERT_TRUE(e.session.wait_until([&] {
        const std::string top = e.session.row(1);
        // The row comes without the blank that ends the prompt, so the comparison is with the bare
        // sign: # for root, $ for other users.
        return top == "$" || top == "#";
    })) << e.session.screen_text();
    e.session.type("echo $((6 * 7))");
    e.session.press("Enter");
    // The whole row must equal 42. The echoed command line holds the expression and not its
    // result, so this matches the shell's answer and not the typing.
    auto answered = [&] {
        for (int row = 1; row <= e.session.rows(); ++row)
            if (e.session.row(row) == "42") return true;
        return false;
    };
    ASSERT_TRUE(e.session.wait_until(answered)) << e.session.screen_text();
    e.session.type("exit");
    e.session.press("Enter");
    e.session.press("Ctrl+L");
    EXPECT_TRUE(e.session.wait_for_row(2, "abc")) << e.session.screen_text();
    EXPECT_TRUE(e.session.running());
}

// The README's keys that type a character: a special key without a meaning
// types the low byte of its DOS key code, here a letter or sign (the first
// and last of each run the README names), or a byte of no character.
TEST(docs_e2e, special_keys_without_a_meaning_type_the_characters_the_readme_lists) {
    const struct {
        const char* key;
        // typed is the byte expected in the saved file, shown the character expected on the
        // screen. They differ in the last entry, where the byte 0xA0 is displayed as a question
        // mark but must be saved unchanged.
        char typed, shown;
    } keys[] = {
        {"Ctrl+Left", 's', 's'}, {"Ctrl+Right", 't', 't'}, {"Ctrl+End", 'u', 'u'},
        {"Ctrl+PgDn", 'v', 'v'}, {"Shift+F1", 'T', 'T'},   {"Shift+F9", '\\', '\\'},
        {"Alt+1", 'x', 'x'},     {"Alt+7", '~', '~'},      {"Alt+Down", '\xa0', '?'},
    };
    editing_session e("end\r\n");
    std::string typed, shown;
    for (const auto& k : keys) {
        // The keys add up in front of "end": row 2 reads "send" after the first and "stend" after
        // the second. A key that moved the cursor or did nothing would break the row at that step.
        e.session.press(k.key);
        typed += k.typed;
        shown += k.shown;
        ASSERT_TRUE(e.session.wait_for_row(2, shown + "end")) << k.key << "\n"
                                                              << e.session.screen_text();
    }
    // Upper-case E saves the lines as stored. The line has 9 typed bytes and 3 of "end", 12 in
    // all, an even length to which the TV form of lower-case e would add a space.
    e.command("E");
    EXPECT_EQ(e.session.wait_exit(), 0) << e.session.screen_text();
    EXPECT_EQ(e.dir.read("notes.txt"), typed + "end\r\n");
}

TEST(docs_e2e, install_puts_the_program_manual_and_key_file_in_place) {
    temp_dir prefix;
    // cmake --install needs the top of the build tree, so this relies on the program lying
    // directly in that directory.
    const std::string build_dir = std::filesystem::path(ZEB_BINARY).parent_path();
    const std::string command =
        "cmake --install '" + build_dir + "' --prefix '" + prefix.path() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    namespace fs = std::filesystem;
    const fs::path program = prefix.path("bin/zeb");
    ASSERT_TRUE(fs::exists(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(read_file(prefix.path("share/man/man1/zeb.1")), read_file(source_dir + "/doc/zeb.1"));
    EXPECT_EQ(read_file(prefix.path("share/zeb/ZEB.KEY")), read_file(example_key_file));
}

namespace {

// The code points of a UTF-8 row (the harness gives valid UTF-8).
std::vector<char32_t> code_points(const std::string& utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and pass for
        // ASCII in the length test.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07
        // for 4. For 日, bytes E6 97 A5, the value goes from 6 to 0x197 to 0x65E5.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

// The inverse of code_points, for values that came from valid UTF-8; the range is not checked.
// U+725B (牛) takes the three-byte branch and gives E7 89 9B.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Enough for text between tags, which is where screen_svg puts the result; quotes are not escaped,
// so it does not suit attribute values. The prompt's "=>" becomes "=&gt;".
std::string xml_escaped(char32_t c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return utf8_of(c);
    }
}

// The screen as an SVG picture: each character at the x of its cell (a wide
// one takes two cells, as the terminal drew it), the cursor as a block.
std::string screen_svg(const terminal_session& s) {
    constexpr int cell_width = 10, cell_height = 20, margin = 10;
    // wcwidth depends on this locale. In the plain C locale kanji would not be reported as two
    // cells wide, and the characters after them would move left. The setting applies to the whole
    // process and is not put back.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const int width = s.columns() * cell_width + 2 * margin;
    const int height = s.rows() * cell_height + 2 * margin;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#1d1f21\"/>\n";
    const cell_position cursor = s.cursor();
    // Cursor positions count from 1, so row 2, column 53 gives x 530 and y 30. The block is
    // written before the text because SVG paints in document order, and a character in that cell
    // must stay visible.
    svg += "<rect x=\"" + std::to_string(margin + (cursor.column - 1) * cell_width) + "\" y=\"" +
           std::to_string(margin + (cursor.row - 1) * cell_height) + "\" width=\"" +
           std::to_string(cell_width) + "\" height=\"" + std::to_string(cell_height) +
           "\" fill=\"#8abeb7\"/>\n";
    // xml:space keeps runs of blanks. If they were collapsed, the list of x values below would no
    // longer match the characters one to one.
    svg += "<g font-family=\"'DejaVu Sans Mono', 'Noto Sans Mono CJK JP', monospace\" "
           "font-size=\"16\" fill=\"#c5c8c6\" xml:space=\"preserve\">\n";
    for (int row = 1; row <= s.rows(); ++row) {
        const std::vector<char32_t> text = code_points(s.row(row));
        if (text.empty()) continue;
        std::string xs, glyphs;
        int column = 0;
        for (char32_t c : text) {
            // One x for each character, in cells and not in characters: "- 牛乳" gives 10 20 30 50,
            // as 牛 fills two cells.
            xs += (xs.empty() ? "" : " ") + std::to_string(margin + column * cell_width);
            glyphs += xml_escaped(c);
            // Results other than 2, including 0 and -1, count as one cell, so the column moves on
            // for each character.
            column += ::wcwidth(static_cast<wchar_t>(c)) == 2 ? 2 : 1;
        }
        svg += "<text x=\"" + xs + "\" y=\"" +
               std::to_string(margin + row * cell_height - cell_height / 4) + "\">" + glyphs +
               "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// The picture without its comment lines: the committed one names in a
// comment the commit it shows (tools/screenshot.sh writes it).
std::string without_comments(const std::string& svg) {
    std::string out;
    for (std::size_t start = 0; start < svg.size();) {
        std::size_t end = svg.find('\n', start);
        // The end takes in the newline, so kept lines are copied byte for byte. A last line
        // without a newline needs its own case: adding 1 to npos gives 0, and the loop would start
        // over for ever.
        end = end == std::string::npos ? svg.size() : end + 1;
        if (svg.compare(start, 4, "<!--") != 0) out.append(svg, start, end - start);
        start = end;
    }
    return out;
}

} // namespace

// The README's picture is what zeb shows now: a Japanese memo with the
// command prompt open. ZEB_UPDATE_SCREENSHOT=1 writes it afresh, with the
// commit that ZEB_SCREENSHOT_COMMIT names.
TEST(docs_e2e, screenshot_in_doc_matches_the_editor) {
    temp_dir dir;
    dir.write("memo.txt", to_sjis("# 買い物メモ\r\n"
                                  "\r\n"
                                  "- 牛乳 2本\r\n"
                                  "- 食パン\r\n"
                                  "- りんご（ふじ）3個\r\n"
                                  "\r\n"
                                  "TODO: 八百屋さんに電話する\r\n"));
    terminal_session s({.args = {"memo.txt"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_row(8, "TODO: 八百屋さんに電話する")) << s.screen_text();
    s.press("Esc");
    ASSERT_TRUE(s.wait_for_text("p : 行挿入（記憶行取り出し）")) << s.screen_text();
    // The panel's last entry is on the screen, but the cursor may still be on its way; the picture
    // holds both, so it is taken when output has stopped.
    ASSERT_TRUE(s.wait_quiet());

    const std::string svg = screen_svg(s);
    const std::string committed = source_dir + "/doc/screenshot.svg";
    if (std::getenv("ZEB_UPDATE_SCREENSHOT")) {
        const char* commit = std::getenv("ZEB_SCREENSHOT_COMMIT");
        std::string marked = svg;
        // The comment becomes the second line, after the opening svg tag. It has to fill a line of
        // its own, since without_comments drops whole lines that begin with the comment mark.
        marked.insert(marked.find('\n') + 1,
                      "<!-- zeb at commit " + std::string(commit ? commit : "?") + " -->\n");
        write_file(committed, marked);
    }
    // Read after the possible rewrite, so an updating run checks the picture it has just written.
    const std::optional<std::string> committed_svg = read_file(committed);
    ASSERT_TRUE(committed_svg) << committed;
    EXPECT_NE(committed_svg->find("\n<!-- zeb at commit "), std::string::npos)
        << "doc/screenshot.svg does not say which commit it shows; tools/screenshot.sh does";
    // The comparison is exact, so a change to the sizes, colours or fonts in screen_svg makes the
    // committed picture out of date just as a change on the screen does.
    EXPECT_EQ(without_comments(*committed_svg), svg)
        << "doc/screenshot.svg no longer shows what zeb shows; check the screen below and "
           "run this test with ZEB_UPDATE_SCREENSHOT=1 to write it afresh\n"
        << s.screen_text();
}

} // namespace zeb::test
