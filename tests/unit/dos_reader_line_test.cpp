// dos_reader::get_line gives the very bytes that get() gives one by one,
// cut at each LF and at the size asked for.
#include "platform/dos_file.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zeb
