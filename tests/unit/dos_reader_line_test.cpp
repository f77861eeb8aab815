// dos_reader::get_line gives the very bytes that get() gives one by one,
// cut at each LF and at the size asked for.
#include "platform/dos_reader.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zeb {
namespace {

using test::make_file;
using test::scratch_dir;

std::string by_bytes(const char* name) {
    static dos_reader file;
    std::string text;
    if (!file.open(name)) return "(cannot open)";
    for (int byte; (byte = file.get()) >= 0;) text += static_cast<char>(byte);
    file.close();
    return text;
}

// The whole text by get_line, each piece checked: it ends at its LF, or is
// max bytes long without one, or is the last.
std::string by_lines(const char* name, int max) {
    static dos_reader file;
    std::string text;
    if (!file.open(name)) return "(cannot open)";
    char piece[128];
    bool ended = false;
    while (int count = file.get_line(piece, max)) {
        std::string got(piece, static_cast<std::size_t>(count));
        EXPECT_FALSE(ended) << "a short piece without LF was not the last";
        EXPECT_LE(count, max);
        auto lf = got.find('\n');
        EXPECT_TRUE(lf == std::string::npos || lf + 1 == got.size()) << "LF inside: " << got;
        if (lf == std::string::npos && count < max) ended = true;
        text += got;
    }
    file.close();
    return text;
}

TEST(dos_reader_get_line, gives_what_get_gives) {
    std::string block(65535, 'a'); // puts the next byte on the buffer's edge
    struct text_case {
        const char* what;
        std::string bytes;
    };
    const text_case cases[] = {
        {"empty", ""},
        {"LF and CR LF lines", "one\ntwo\r\nthree\r\n"},
        {"no final LF", "one\r\ntwo"},
        {"lone CRs dropped", "a\rb\r\r\nc\r"},
        {"Ctrl-Z ends the text", "one\r\ntw\x1ao\r\nthree\r\n"},
        {"Ctrl-Z first", "\x1a"
                         "after"},
        {"NUL and high bytes kept", std::string("a\0b\x82\xa0\xff\n", 8)},
        {"long line cut", std::string(300, 'x') + "\r\nshort\n"},
        {"CR LF across the buffer's edge", block + "\r\nnext\r\n"},
        {"LF on the buffer's edge", block + "\nnext"},
        {"Ctrl-Z on the buffer's edge", block + "\x1a" + "gone"},
    };
    scratch_dir dir;
    for (const text_case& c : cases) {
        make_file("t.txt", c.bytes);
        std::string expected = by_bytes("t.txt");
        for (int max : {1, 2, 79})
            EXPECT_EQ(by_lines("t.txt", max), expected) << c.what << ", max " << max;
    }
}

TEST(dos_reader_get_line, takes_bytes_given_back_first) {
    scratch_dir dir;
    make_file("t.txt", "cd\r\nef\n");
    dos_reader file;
    ASSERT_TRUE(file.open("t.txt"));
    file.unget('b');
    file.unget('a');
    char piece[16];
    int count = file.get_line(piece, 16);
    EXPECT_EQ(std::string(piece, static_cast<std::size_t>(count)), "abcd\n");
    count = file.get_line(piece, 16);
    EXPECT_EQ(std::string(piece, static_cast<std::size_t>(count)), "ef\n");
    EXPECT_EQ(file.get_line(piece, 16), 0);
}

// The whole text by take_plain_line where it takes a line and get_line
// where it does not, each plain line checked: no control byte, no more than
// max bytes. Counts the plain lines in plain_lines.
std::string by_plain_lines(const char* name, int max, int& plain_lines) {
    static dos_reader file;
    std::string text;
    plain_lines = 0;
    if (!file.open(name)) return "(cannot open)";
    for (;;) {
        const char* line;
        if (int length = file.take_plain_line(line, max); length >= 0) {
            std::string got(line, static_cast<std::size_t>(length));
            EXPECT_LE(length, max);
            EXPECT_TRUE(std::none_of(got.begin(), got.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
                << "a control byte in the plain line " << got;
            text += got + '\n';
            ++plain_lines;
            continue;
        }
        char piece[128];
        int count = file.get_line(piece, 79);
        if (count == 0) break;
        text.append(piece, static_cast<std::size_t>(count));
    }
    file.close();
    return text;
}

TEST(dos_reader_take_plain_line, takes_plain_lines_and_leaves_the_rest_to_get_line) {
    const std::string x77(77, 'x');
    struct row {
        const char* what;
        std::string bytes;
        bool plain;
    };
    const row rows[] = {
        {"CR LF", "abc\r\n", true},
        {"LF", "abc\n", true},
        {"an empty CR LF line", "\r\n", true},
        {"an empty LF line", "\n", true},
        {"max bytes", x77 + "\r\n", true},
        {"high bytes and DEL are text", "\x82\xA0\x7F\xFF\xFC\n", true},
        {"one byte over max", x77 + "y\n", false},
        {"a TAB", "a\tb\n", false},
        {"a NUL", std::string("a\0b\n", 4), false},
        {"a lone CR", "a\rb\n", false},
        {"CR CR LF", "a\r\r\n", false},
        {"another control byte", "\x1B[m\n", false},
        {"plain again", "def\r\n", true},
    };
    std::string bytes = "first\n"; // read by get_line: the buffer is empty at first
    for (const row& r : rows) bytes += r.bytes;
    bytes += std::string(100, 'p') + "\n" + "last\n";
    test::scratch_dir dir;
    make_file("t.txt", bytes);
    dos_reader file;
    ASSERT_TRUE(file.open("t.txt"));
    char piece[128];
    const char* line;
    ASSERT_EQ(file.take_plain_line(line, 77), -1);
    ASSERT_EQ(file.get_line(piece, 79), 6);
    for (const row& r : rows) {
        const int length = file.take_plain_line(line, 77);
        if (r.plain) {
            std::string content = r.bytes.substr(0, r.bytes.find_first_of("\r\n"));
            ASSERT_GE(length, 0) << r.what;
            EXPECT_EQ(std::string(line, static_cast<std::size_t>(length)), content) << r.what;
            continue;
        }
        EXPECT_EQ(length, -1) << r.what;
        for (int count; (count = file.get_line(piece, 79)) > 0 && piece[count - 1] != '\n';) {
        }
    }
    file.unget('q');
    EXPECT_EQ(file.take_plain_line(line, 77), -1) << "a byte given back comes first";
    EXPECT_EQ(file.get(), 'q');
    ASSERT_EQ(file.get_line(piece, 128), 101);
    EXPECT_EQ(file.take_plain_line(line, 77), -1) << "too near the end of the buffer";
    EXPECT_EQ(file.get_line(piece, 79), 5);
}

TEST(dos_reader_take_plain_line, with_get_line_gives_what_get_gives_across_the_buffer_edge) {
    // Lines of 62 bytes with CR LF: some shift puts each of their bytes on
    // the buffer's edge, the CR and the LF among them. One line in eight has
    // a TAB, a NUL, a Ctrl-Z late in the text, or too many bytes.
    std::string line(60, 'x');
    test::scratch_dir dir;
    for (int shift = 0; shift < 62; ++shift) {
        std::string bytes = std::string(static_cast<std::size_t>(shift), 's') + "\n";
        for (int i = 0; i < 1200; ++i) {
            std::string text = line;
            if (i % 8 == 3) text[static_cast<std::size_t>(i % 60)] = "\t\0\r\x1Bz"[i % 5];
            if (i % 8 == 5) text += std::string(static_cast<std::size_t>(i % 30), 'y');
            if (i == 1150 && shift % 2 == 1) text[10] = '\x1A';
            bytes += text + (i % 3 == 0 ? "\n" : "\r\n");
        }
        make_file("t.txt", bytes);
        int plain_lines = 0;
        EXPECT_EQ(by_plain_lines("t.txt", 77, plain_lines), by_bytes("t.txt")) << "shift " << shift;
        EXPECT_GT(plain_lines, 900) << "shift " << shift;
    }
}

} // namespace
} // namespace zeb
