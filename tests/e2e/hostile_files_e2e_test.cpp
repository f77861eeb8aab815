// Files that are not the text the editor expects: control bytes, broken
// Shift-JIS, huge lines and line counts, odd line ends, names that cannot
// be used. The editor must start, show them safely, say what it could not
// use, and keep every byte the user did not choose to lose.
#include "editing_session.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(session.wait_until([&] { return dir.read("notes.txt.bak").has_value(); }))
            << session.screen_text();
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

TEST(hostile_files_e2e, names_that_cannot_be_used_are_refused_before_the_terminal_is_touched) {
    const std::string names[] = {
        "bad\xff.txt",              // not UTF-8
        "\xe2\x98\x83-snowman.txt", // UTF-8 with no Shift-JIS form
        "\x1b]0;PWNED\x07\xfe.txt", // not UTF-8, and a title sequence
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        temp_dir dir;
        dir.write(name, "keep me\r\n");
        terminal_session s({.args = {name}, .directory = dir.path()});
        EXPECT_EQ(s.wait_exit(), 2);
        EXPECT_TRUE(s.wait_for_text("cannot be written in Shift-JIS")) << s.screen_text();
        EXPECT_EQ(s.output().find("\x1b]0;"), std::string::npos) << "no title sequence";
        EXPECT_EQ(s.output().find('\a'), std::string::npos);
        EXPECT_EQ(bad_utf8_or_c1(s.output()), 0);
        EXPECT_EQ(dir.read(name), "keep me\r\n");
    }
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
