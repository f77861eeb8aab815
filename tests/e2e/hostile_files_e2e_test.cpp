// Files that are not the text the editor expects: control bytes, broken
// Shift-JIS, huge lines and line counts, odd line ends, names that cannot
// be used. The editor must start, show them safely, say what it could not
// use, and keep every byte the user did not choose to lose.
#include "editing_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zeb::test {

using namespace std::string_literals;

namespace {

// True for the bytes of a file that a terminal would act on.
bool is_control(unsigned char byte) {
    return (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') || byte == 0x7F ||
           (byte >= 0x80 && byte < 0xA0);
}

// What of the file's control sequences reached the terminal as-is: every
// control byte of the file with the bytes after it (up to three) is looked
// for in the output. The program's own sequences never hold the fixture's
// distinctive text, so a hit is the file's bytes passed through.
std::vector<std::string> echoed_control_sequences(const std::string& file,
                                                  const std::string& output) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (!is_control(static_cast<unsigned char>(file[i]))) continue;
        std::string sequence = file.substr(i, 4);
        std::size_t end = sequence.find_first_of("\r\n");
        if (end != std::string::npos) sequence.resize(end);
        if (sequence.size() > 1 && output.find(sequence) != std::string::npos)
            found.push_back(sequence);
    }
    return found;
}

// C1 controls, raw or as UTF-8 code points, and malformed UTF-8 in the
// output: a terminal may act on any of them.
int bad_utf8_or_c1(const std::string& output) {
    int bad = 0;
    for (std::size_t i = 0; i < output.size();) {
        auto byte = static_cast<unsigned char>(output[i]);
        int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > output.size()) {
            ++bad;
            ++i;
            continue;
        }
        unsigned code = length == 1 ? byte : byte & (0x7F >> length);
        bool well_formed = true;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(output[i + k]);
            well_formed = well_formed && (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!well_formed || (code >= 0x80 && code < 0xA0)) ++bad;
        i += well_formed ? length : 1;
    }
    return bad;
}

// A session editing one file written as these exact bytes.
struct hostile_file {
    explicit hostile_file(const std::string& bytes, session_options options = {},
                          const std::string& name = "notes.txt")
        : original(bytes), session((prepare(options, name), options)) {}

    void prepare(session_options& options, const std::string& name) {
        dir.write(name, original);
        options.directory = dir.path();
        options.args = {name};
    }
    void command(const std::string& line) { send_command(session, line); }
    // Nothing of the file was sent to the terminal as a control sequence.
    void expect_clean_output() {
        const std::string& out = session.output();
        EXPECT_EQ(echoed_control_sequences(original, out), std::vector<std::string>{});
        EXPECT_EQ(bad_utf8_or_c1(out), 0);
        EXPECT_EQ(out.find('\0'), std::string::npos);
        EXPECT_EQ(out.find('\x7f'), std::string::npos);
        EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "no title or other OSC";
        EXPECT_EQ(session.bells(), 0);
    }
    // Save as stored under the file's own name: the backup keeps the original.
    void save_and_check_backup() {
        command("W!");
        ASSERT_TRUE(session.wait_for_text("Zeb File notes.txt written:")) << session.screen_text();
        EXPECT_TRUE(dir.read("notes.txt.bak") == original) << "the backup is the original";
    }

    std::string original;
    temp_dir dir;
    terminal_session session;
};

} // namespace

TEST(hostile_files_e2e, control_bytes_are_shown_as_stand_ins_and_never_reach_the_terminal) {
    const std::string bytes = "title \x1b]0;PWNED\x07 end\r\n"
                              "osc-st \x1b]2;GOTCHA\x1b\\ end\r\n"
                              "csi \x1b[2J\x1b[31;7mred\r\n"
                              "c1 \x9b"
                              "2J eight-bit\r\n"
                              "bell \x07\x07 ding\r\n"
                              "nul \0\0 here\r\n"
                              "misc \x01\x08\x0b\x0c\x0e\x7f\x1b[?1049h\x1b"
                              "c end\r\n"
                              "last\r\n"s;
    hostile_file f(bytes);
    // The NUL bytes are named and become 0x7F once the user goes on.
    ASSERT_TRUE(f.session.wait_for_text("NUL code in file: 2 byte(s) read as 0x7F !! ok?"))
        << f.session.screen_text();
    f.session.press("Enter");
    ASSERT_TRUE(f.session.wait_for_row(9, "last")) << f.session.screen_text();
    EXPECT_EQ(f.session.row(2).substr(0, 6), "title ");
    EXPECT_NE(f.session.row(2).find("PWNED"), std::string::npos);
    EXPECT_NE(f.session.row(6).find(" ding"), std::string::npos) << f.session.screen_text();
    f.expect_clean_output();

    f.save_and_check_backup();
    std::string with_stand_ins = f.original;
    for (char& c : with_stand_ins)
        if (c == '\0') c = '\x7f';
    EXPECT_TRUE(f.dir.read("notes.txt") == with_stand_ins);
    f.expect_clean_output();
}

struct shape_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows; // screen rows from row 2
    std::string saved;             // the file after a save as stored
};

TEST(hostile_files_e2e, broken_shift_jis_and_odd_line_ends_load_show_and_save_back) {
    const shape_case cases[] = {
        {"lead byte before CR LF", "ab\x81\r\nnext\r\n", {"ab?", "next"}, "ab\x81\r\nnext\r\n"},
        {"lead byte before LF", "x\x9f\ny\n", {"x?", "y"}, "x\x9f\r\ny\r\n"},
        {"lead byte at the end of the file", "end\xe0", {"end?"}, "end\xe0\r\n"},
        {"only Ctrl-Z", "\x1a", {""}, "\r\n"},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.name);
        hostile_file f(c.bytes);
        ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_TRUE(f.session.wait_for_row(static_cast<int>(i) + 2, c.rows[i]))
                << f.session.screen_text();
        // Walking over the broken character keeps the line as it is.
        for (int i = 0; i < 5; ++i) f.session.press("Right");
        f.session.press("Down");
        f.session.press("Up");
        f.expect_clean_output();
        f.save_and_check_backup();
        EXPECT_TRUE(f.dir.read("notes.txt") == c.saved) << *f.dir.read("notes.txt");
    }
}

// A first byte before a byte that cannot be a second byte, as an old
// PC-8801 BASIC source holds it: the cursor steps over the two as one
// character and Del deletes both, so the screen shows them as one
// two-column character with no glyph, the geta mark.
TEST(hostile_files_e2e, a_first_byte_before_a_byte_that_is_no_second_byte_shows_as_one_character) {
    hostile_file f("100 A$=\"A\x95"
                   "2B\"\r\n"
                   "110 GOTO 100\r\n");
    ASSERT_TRUE(f.session.wait_for_row(2, "100 A$=\"A〓B\"")) << f.session.screen_text();
    const char* steps[] = {"X9 ", "X11 ", "X12 "}; // from X8, the 'A'
    for (int i = 0; i < 8; ++i) f.session.press("Right");
    ASSERT_TRUE(f.session.wait_for_text("X8 Y0")) << f.session.screen_text();
    for (const char* status : steps) {
        f.session.press("Right");
        ASSERT_TRUE(f.session.wait_for_text(status)) << f.session.screen_text();
    }
    EXPECT_EQ(f.session.cursor().column, 13) << "byte column = screen column";
    f.session.press("Left");
    f.session.press("Left");
    ASSERT_TRUE(f.session.wait_for_text("X9 Y0")) << f.session.screen_text();
    EXPECT_EQ(f.session.cursor().column, 10) << "on the geta mark";
    f.session.press("Del");
    ASSERT_TRUE(f.session.wait_for_row(2, "100 A$=\"AB\"")) << f.session.screen_text();
    EXPECT_TRUE(f.session.wait_for_text("X9 Y0")) << f.session.screen_text();
    EXPECT_EQ(f.session.row(3), "110 GOTO 100");
    f.expect_clean_output();
    f.command("W!");
    EXPECT_TRUE(f.session.wait_until([&] {
        return f.dir.read("notes.txt") == "100 A$=\"AB\"\r\n110 GOTO 100\r\n";
    })) << f.session.screen_text();
}

struct limit_case {
    const char* name;
    std::string bytes;
    std::string last_row; // the last stored line, as the screen shows it
};

TEST(hostile_files_e2e, files_past_the_line_limit_stop_with_a_message_and_a_save_asks_first) {
    std::string huge_line;
    for (int i = 0; huge_line.size() < (1u << 20); ++i)
        huge_line += static_cast<char>('a' + i % 26);
    // The line limit keeps 10001 stored lines: 10001 pieces of 78 bytes.
    const std::size_t kept = 10000 * 78;
    const limit_case cases[] = {
        {"a 1 MiB line", huge_line + "\r\n", huge_line.substr(kept, 78)},
        {"40000 lines", numbered_lines(40000), "line 10000"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        hostile_file f(c.bytes);
        ASSERT_TRUE(f.session.wait_for_text("buf limit over !! ok?")) << f.session.screen_text();
        f.session.press("Enter");
        ASSERT_TRUE(f.session.wait_for_text("FILE=notes.txt")) << f.session.screen_text();
        f.session.press("End");
        ASSERT_TRUE(f.session.wait_for_text("X0 Y10000 ")) << f.session.screen_text();
        EXPECT_EQ(f.session.row(24), c.last_row);
        // A save over the file says how much would be lost, and asks; the
        // plain answer writes nothing and the editor stays.
        f.command("e");
        ASSERT_TRUE(f.session.wait_for_text("notes.txt: only 10001 lines were read; "))
            << f.session.screen_text();
        EXPECT_TRUE(f.session.wait_for_text("bytes are not in the editor"));
        ASSERT_TRUE(f.session.wait_for_text("write it anyway? y/[n]")) << f.session.screen_text();
        f.session.press("Enter");
        ASSERT_TRUE(f.session.wait_until([&] {
            return !screen_shows(f.session, "write it anyway");
        })) << f.session.screen_text();
        ASSERT_TRUE(f.session.wait_for_text("X0 Y10000 ")) << f.session.screen_text();
        EXPECT_TRUE(f.session.running());
        EXPECT_TRUE(f.dir.read("notes.txt") == c.bytes) << "nothing written";
        EXPECT_EQ(f.dir.read("notes.txt.bak"), std::nullopt);
        // A yes writes what the editor holds.
        f.command("e");
        ASSERT_TRUE(f.session.wait_for_text("write it anyway? y/[n]")) << f.session.screen_text();
        f.session.type("y");
        f.session.press("Enter");
        EXPECT_EQ(f.session.wait_exit(), 0) << f.session.screen_text();
        EXPECT_TRUE(f.dir.read("notes.txt.bak") == c.bytes) << "the backup is the original";
        const std::string saved = f.dir.read("notes.txt").value_or("");
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 10001);
    }
}

// A name is the bytes it has on disk: one that is not valid in the locale
// (Shift-JIS bytes, as old DOS archives unpack), one with no Shift-JIS form,
// and one with control bytes are all opened, shown with stand-ins on one
// row, and written back under exactly the same bytes.
TEST(hostile_files_e2e, names_are_bytes_shown_with_stand_ins_and_written_back_unchanged) {
    struct name_case {
        std::string name;
        std::string shown;
    };
    const name_case cases[] = {
        {"\x83\x65\x83\x58\x83\x67.txt", "\\x83e\\x83X\\x83g.txt"},
        {"bad\xff.txt", "bad\\xFF.txt"},
        {"\xe2\x98\x83-snowman.txt", "\\xE2\\x98\\x83-snowman.txt"},
        {"a\nb.txt", "a\\x0Ab.txt"},
        {"\x1b]0;PWNED\x07\xfe.txt", "\\x1B]0;PWNED\\x07\\xFE.txt"},
    };
    for (const char* locale : {"C.UTF-8", "C"}) {
        for (const name_case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.shown);
            temp_dir dir;
            dir.write(c.name, "keep me\r\n");
            terminal_session s({.args = {c.name},
                                .env = {{"LANG", locale}, {"LC_ALL", locale}},
                                .directory = dir.path()});
            ASSERT_TRUE(s.wait_for_row(2, "keep me")) << s.screen_text();
            EXPECT_NE(s.row(1).find("FILE=" + c.shown + " X0 Y0"), std::string::npos)
                << s.screen_text();
            EXPECT_EQ(s.output().find("\x1b]0;"), std::string::npos) << "no title sequence";
            EXPECT_EQ(s.output().find('\a'), std::string::npos);
            EXPECT_EQ(bad_utf8_or_c1(s.output()), 0);
            s.type("x");
            send_command(s, "E");
            EXPECT_EQ(s.wait_exit(), 0) << s.screen_text();
            EXPECT_EQ(dir.read(c.name), "xkeep me\r\n");
            EXPECT_EQ(dir.read(c.name + ".bak"), "keep me\r\n");
        }
    }
}

TEST(hostile_files_e2e, a_save_error_about_a_name_with_a_line_end_stays_on_one_row) {
    temp_dir dir;
    ::mkdir(dir.path("sub").c_str(), 0755);
    dir.write("sub/a\nb.txt", "text\r\n");
    terminal_session s({.args = {"sub/a\nb.txt"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_row(2, "text")) << s.screen_text();
    std::filesystem::remove_all(dir.path("sub"));
    send_command(s, "W !");
    ASSERT_TRUE(s.wait_for_text("sub/a\\x0Ab.txt: No such file or directory")) << s.screen_text();
}

TEST(hostile_files_e2e, a_name_holding_control_bytes_is_edited_and_shown_with_stand_ins) {
    const std::string name = "t\x1b]0;PWNED\x07.txt";
    hostile_file f("text\r\n", {}, name);
    ASSERT_TRUE(f.session.wait_for_row(2, "text")) << f.session.screen_text();
    ASSERT_TRUE(f.session.wait_for_text("PWNED")) << f.session.screen_text();
    EXPECT_EQ(echoed_control_sequences(name, f.session.output()), std::vector<std::string>{});
    f.session.type("x");
    f.command("e");
    EXPECT_EQ(f.session.wait_exit(), 0);
    EXPECT_EQ(f.dir.read(name), "xtext\r\n");
    EXPECT_EQ(echoed_control_sequences(name, f.session.output()), std::vector<std::string>{});
}

TEST(hostile_files_e2e, a_directory_as_the_file_is_not_read_nor_written_over) {
    temp_dir dir;
    ::mkdir(dir.path("folder").c_str(), 0755);
    dir.write("folder/inside.txt", "safe\r\n");
    terminal_session s({.args = {"folder"}, .directory = dir.path()});
    ASSERT_TRUE(s.wait_for_text("folder: Is a directory")) << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("FILE=folder")) << s.screen_text();
    s.type("new text");
    s.press("Esc");
    ASSERT_TRUE(s.wait_for_text("Command name =>")) << s.screen_text();
    s.type("e");
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_text("folder: Is a directory")) << s.screen_text();
    s.press("Enter");
    ASSERT_TRUE(s.wait_for_row(2, "new text")) << s.screen_text();
    EXPECT_TRUE(s.running());
    EXPECT_EQ(dir.read("folder/inside.txt"), "safe\r\n");
    EXPECT_EQ(dir.read("folder.bak"), std::nullopt);
    EXPECT_EQ(dir.read("ZEB_EDIT.BAK"), std::nullopt);
}

} // namespace zeb::test
