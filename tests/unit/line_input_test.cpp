// Reply lines: echo, Backspace by whole characters, Ctrl-U, and the buffer
// limit that never cuts a double-byte character.
#include "platform/line_input.h"

#include "test_editor.h"

#include <cstring>
#include <string>

namespace zeb {
namespace {

// Typed bytes in order; special_key where the string holds '\xF0' + 'K'.
class scripted_keys : public char_source {
  public:
    explicit scripted_keys(std::string bytes) : bytes_(std::move(bytes)) {}
    int next_char() override {
        if (at_ >= bytes_.size()) return '\r';
        if (bytes_.compare(at_, 2, "\xF0K") == 0) {
            at_ += 2;
            return special_key;
        }
        return static_cast<unsigned char>(bytes_[at_++]);
    }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
};

class line_input : public test::test_editor {
  protected:
    // Type keys at a prompt on row 3, column 5; the reply read.
    std::string type(const std::string& keys, int size = 32) {
        scripted_keys source(keys);
        set_char_source(&source);
        screen.move_to(5, 3);
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        int length = read_reply(buffer, size);
        set_char_source(nullptr);
        EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
        EXPECT_EQ(static_cast<int>(std::strlen(buffer)), length);
        return std::string(buffer, length);
    }
};

TEST_F(line_input, editing_keys) {
    struct {
        const char* keys;
        const char* reply;
        const char* row; // screen row 3 afterwards
    } cases[] = {
        {"abc\r", "abc", "    abc"},
        {"ab\x8a\xbf\x08x\r", "abx", "    abx"},    // Backspace takes the kanji whole
        {"\x8a\xbf\x8e\x9a\x7f\x7f\x7f\r", "", ""}, // DEL as well, and never past the start
        {"a\xb1\x08\r", "a", "    a"},              // a half-width kana is one byte
        {"abc\x15xy\r", "xy", "    xy"},            // Ctrl-U
        {"a\xF0Kb\t\x1b\x01"
         "c\r",
         "abc", "    abc"},           // special keys and controls do nothing
        {"a\x8a\rb\r", "a", "    a"}, // a lead byte without its trail is dropped
        {"a\nb", "a", "    a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        screen.clear_window();
        EXPECT_EQ(type(c.keys), c.reply);
        EXPECT_EQ(screen.row_trimmed(3), c.row);
        EXPECT_EQ(screen.cursor_column(), 5 + static_cast<int>(std::strlen(c.reply)));
    }
}

TEST_F(line_input, the_buffer_limit_never_cuts_a_kanji) {
    // Size 5 keeps 4 bytes: a kanji that would take bytes 4 and 5 is refused,
    // a one-byte character still fits.
    EXPECT_EQ(type("abc\x8a\xbf"
                   "d"
                   "ef\r",
                   5),
              "abcd");
    EXPECT_EQ(screen.row_trimmed(3), "    abcd");
    EXPECT_EQ(type("ab\x8a\xbf\x8e\x9a\r", 5), "ab\x8a\xbf");
    EXPECT_EQ(type("xyz\r", 1), "");
    EXPECT_EQ(type(std::string(400, 'a'), 256), std::string(255, 'a'));
}

TEST_F(line_input, backspace_after_echo_cut_at_the_window_edge) {
    screen.set_window(1, 1, 10, 25);
    // Columns 5..10 show "abcdef"; "gh" were cut. Erasing them changes nothing
    // on screen; erasing "f" blanks column 10.
    EXPECT_EQ(type("abcdefgh\x08\x08\x08z\r"), "abcdez");
    EXPECT_EQ(screen.row_trimmed(3), "    abcdez");
}

} // namespace
} // namespace zeb
