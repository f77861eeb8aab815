// Reply lines: editing keys a whole character at a time, the reply in view
// with the cursor however long it is, cancel, recall of earlier replies, and
// the buffer limit that never cuts a double-byte character.
#include "platform/line_input.h"

#include "platform/keyboard.h"
#include "test_editor.h"

#include <cstring>
#include <string>

namespace zeb {
namespace {

// Keys written as text: bytes as they are, and a key without a character as
// '\037' (octal, so a letter may follow) and a letter: L R H E (Home End) D (Del) U N (Up, Down),
// F (F1), G (F11, whose scan code is a lead byte's value), X (the program is to
// end), Z (a new screen size).
class scripted_keys : public char_source {
  public:
    explicit scripted_keys(std::string bytes) : bytes_(std::move(bytes)) {}
    int next_char() override {
        if (at_ >= bytes_.size()) return '\r';
        if (bytes_[at_] == '\037' && at_ + 1 < bytes_.size()) {
            const char name = bytes_[at_ + 1];
            at_ += 2;
            switch (name) {
            case 'L':
                return special_key + scan::left;
            case 'R':
                return special_key + scan::right;
            case 'H':
                return special_key + scan::home;
            case 'E':
                return special_key + scan::end;
            case 'D':
                return special_key + scan::del;
            case 'U':
                return special_key + scan::up;
            case 'N':
                return special_key + scan::down;
            case 'G':
                return special_key + scan::f11;
            case 'X':
                return ending;
            case 'Z':
                if (on_resize) on_resize();
                return resized;
            default:
                return special_key + scan::f1;
            }
        }
        return static_cast<unsigned char>(bytes_[at_++]);
    }
    std::size_t left() const { return bytes_.size() - at_; }
    void (*on_resize)() = nullptr;

  private:
    std::string bytes_;
    std::size_t at_ = 0;
};

class counting_bell : public keyboard {
  public:
    key_event next_event(int) override { return {}; }
    void ring_bell() override { ++rings; }
    int rings = 0;
};

class line_input : public test::test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        reset_reply_history();
        install_keyboard(&bells);
    }
    void TearDown() override {
        install_keyboard(nullptr);
        test_editor::TearDown();
    }

    // Type keys at a prompt on row 3, column 5; the reply read.
    std::string type(const std::string& keys, int size = 32, const char* history = nullptr,
                     void (*on_resize)() = nullptr) {
        scripted_keys source(keys);
        source.on_resize = on_resize;
        set_char_source(&source);
        screen.move_to(5, 3);
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        result = read_reply(buffer, size, history);
        set_char_source(nullptr);
        EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
        EXPECT_EQ(result < 0 ? 0 : result, static_cast<int>(std::strlen(buffer)));
        return std::string(buffer);
    }

    counting_bell bells;
    int result = 0;
};

TEST_F(line_input, editing_keys) {
    struct {
        const char* keys;
        const char* reply;
        int cursor; // screen column of the cursor before Enter
        int bells;
    } cases[] = {
        {"abc\r", "abc", 8, 0},
        {"ab\x8a\xbf\x08x\r", "abx", 8, 0},           // Backspace takes the kanji whole
        {"\x8a\xbf\x8e\x9a\x7f\x7f\x7f\r", "", 5, 1}, // DEL as well; at the start: the bell
        {"a\xb1\x08\r", "a", 6, 0},                   // a half-width kana is one byte
        {"abc\x15xy\r", "xy", 7, 0},                  // Ctrl-U
        {"a\x8a\xbf"
         "b\037L\037L\x08z\r",
         "z\x8a\xbf"
         "b",
         6, 0}, // Left over the kanji whole, Backspace before it
        {"a\x8a\xbf"
         "b\037H\037D\037D\r",
         "b", 5, 0},                                       // Home, Del twice: a, then the kanji
        {"ab\037H\037R\037Ex\r", "abx", 8, 0},             // Right, End
        {"ab\037L\037L\037Lc\037E\037Dd\r", "cabd", 9, 2}, // Left and Del at the ends ring
        {"a\037F\t\x01"
         "b\r",
         "ab", 7, 3},              // other keys and controls ring the bell and do nothing
        {"a\037Gb\r", "ab", 7, 1}, // a key whose code's low byte would open a pair too
        {"a\x8a\rb\r", "a", 6, 0}, // a lead byte without its trail is dropped
        {"a\nb", "a", 6, 0},       // a line end ends the reply: the rest is typed ahead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        screen.clear_window();
        bells.rings = 0;
        EXPECT_EQ(type(c.keys), c.reply);
        EXPECT_EQ(screen.row_bytes(3).substr(4, std::strlen(c.reply) + 1),
                  c.reply + std::string(" "));
        EXPECT_EQ(screen.cursor_column(), c.cursor);
        EXPECT_EQ(bells.rings, c.bells);
    }
}

TEST_F(line_input, the_buffer_limit_never_cuts_a_kanji_and_rings_the_bell) {
    // Size 5 keeps 4 bytes: a kanji that would take bytes 4 and 5 is refused
    // with the bell, a one-byte character still fits.
    EXPECT_EQ(type("abc\x8a\xbf"
                   "d"
                   "ef\r",
                   5),
              "abcd");
    EXPECT_EQ(bells.rings, 3);
    EXPECT_EQ(screen.row_trimmed(3), "    abcd");
    EXPECT_EQ(type("ab\x8a\xbf\x8e\x9a\r", 5), "ab\x8a\xbf");
    EXPECT_EQ(type("xyz\r", 1), "");
    EXPECT_EQ(type(std::string(400, 'a'), 64), std::string(63, 'a'));
}

TEST_F(line_input, a_long_reply_scrolls_sideways_and_never_shows_half_a_kanji) {
    screen.set_window(1, 1, 10, 25); // columns 5..10 hold the reply
    struct {
        std::string keys;
        const char* shown; // row 3 from column 5 as the reply waits for Enter
        int cursor;        // screen column of the cursor then
    } cases[] = {
        {"abcde", "abcde", 10},
        {"abcdefgh", "defgh", 10},                        // the cursor stays in view
        {"abcdefgh\037H", "abcdef", 5},                   // Home shows the start again
        {"abcdefgh\037H\037R\037R", "abcdef", 7},         // moves inside the view keep it
        {"abcdefgh\x08\x08\x08", "abcde", 10},            // Backspace shows what it erased
        {"ab\x8a\xbf\x8e\x9a", "b\x8a\xbf\x8e\x9a", 10},  // the cursor needs a column too
        {"abc\x8a\xbf\x8e\x9a", "c\x8a\xbf\x8e\x9a", 10}, // no half kanji at the left
        {"a\x8a\xbf\x8e\x9a"
         "bcd\037H\037R\037R",
         "a\x8a\xbf\x8e\x9a"
         "b",
         8}, // nor at the right
    };
    // Look at the screen while the reply is still being edited.
    struct recording : public char_source {
        std::string keys;
        std::size_t at = 0;
        virtual_console* screen = nullptr;
        std::string shown;
        int cursor = 0;
        int next_char() override {
            if (at == keys.size()) {
                shown = screen->row_bytes(3).substr(4, 6);
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                cursor = screen->cursor_column();
            }
            if (at >= keys.size()) return '\r';
            if (keys[at] == '\037') {
                at += 2;
                return keys[at - 1] == 'H' ? special_key + scan::home : special_key + scan::right;
            }
            return static_cast<unsigned char>(keys[at++]);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        screen.clear_window();
        recording source;
        source.keys = c.keys;
        source.screen = &screen;
        set_char_source(&source);
        screen.move_to(5, 3);
        char buffer[64];
        read_reply(buffer, sizeof buffer);
        set_char_source(nullptr);
        EXPECT_EQ(source.shown, c.shown);
        EXPECT_EQ(source.cursor, c.cursor);
    }
}

TEST_F(line_input, escape_ctrl_c_and_ctrl_g_cancel) {
    for (const char* keys : {"abc\x1b", "abc\x03", "\x07", "ab\x8a\xbf\x1b"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        EXPECT_EQ(type(keys), "");
        EXPECT_EQ(result, reply_cancelled);
    }
    EXPECT_EQ(type("\r"), "");
    EXPECT_EQ(result, 0) << "an empty reply is not a cancel";
}

// An ending is a verdict of its own, which every prompt takes as a cancel;
// it ends the reply wherever it comes, in place of a second byte too.
TEST_F(line_input, an_ending_ends_the_reply_with_its_own_verdict) {
    for (const char* keys : {"abc\037X", "\037X", "ab\x8a\037X"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        EXPECT_EQ(type(keys), "");
        EXPECT_EQ(result, reply_ended);
        EXPECT_TRUE(no_reply(result));
    }
    EXPECT_TRUE(no_reply(reply_cancelled));
    EXPECT_FALSE(no_reply(0));
}

// A new screen size does not end the reply: it is shown again within the
// window as it is now, and typing goes on.
TEST_F(line_input, a_new_screen_size_keeps_the_reply_and_fits_it_to_the_new_width) {
    static virtual_console* resized_screen;
    resized_screen = &screen;
    EXPECT_EQ(type("abcdefghij\037Zkl\r", 32, nullptr, [] { resized_screen->resize(25, 12); }),
              "abcdefghijkl");
    EXPECT_EQ(result, 12);
    EXPECT_LE(screen.cursor_column(), 12) << "the cursor stays on the narrower screen";
    EXPECT_EQ(screen.row_trimmed(3), "    fghijkl")
        << "scrolled sideways into 8 columns, the cursor in the last";
}

TEST_F(line_input, up_and_down_recall_the_replies_of_the_same_prompt) {
    const char* jump = "JUMP";
    struct {
        const char* keys; // after the replies 10 and 20 at this prompt
        const char* reply;
        int bells;
    } cases[] = {
        {"\037U\r", "20", 0},
        {"\037U\037U\r", "10", 0},
        {"\037U\037U\037U\r", "10", 1}, // nothing older: the bell
        {"5\037U\037N\r", "5", 0},      // Down past the newest: what was typed
        {"\037N\r", "", 1},             // nothing newer
        {"\037U\x08"
         "1\r",
         "21", 0}, // a recalled reply can be edited
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        reset_reply_history();
        type("10\r", 32, jump);
        type("20\r", 32, jump);
        type("abc\r", 32, "SEARCH");
        bells.rings = 0;
        EXPECT_EQ(type(c.keys, 32, jump), c.reply);
        EXPECT_EQ(bells.rings, c.bells);
        EXPECT_EQ(type("\037U\r", 32, "SEARCH"), "abc") << "each prompt has its own";
    }
    EXPECT_EQ(type("\037U\r", 32, jump), "21") << "the edited reply is remembered";
    EXPECT_EQ(type("\037U\037U\037U\r", 32, jump), "10") << "once, as the newest";
    EXPECT_EQ(type("\037U\r"), "") << "a prompt without a history recalls nothing";
    // Only the last 32 replies are kept.
    for (int i = 0; i < 40; ++i) type(std::to_string(i) + "\r", 32, "MANY");
    std::string keys;
    for (int i = 0; i < 40; ++i) keys += "\037U";
    EXPECT_EQ(type(keys + "\r", 32, "MANY"), "8");
    // A recalled reply is cut to a smaller buffer at a whole character.
    type("ab\x8a\xbf\r", 32, "CUT");
    EXPECT_EQ(type("\037U\r", 4, "CUT"), "ab");
}

TEST_F(line_input, reply_editor_operations) {
    // The editor alone: capacity 6 bytes.
    reply_editor e(6);
    EXPECT_TRUE(e.insert("a", 1));
    EXPECT_TRUE(e.insert("\x8a\xbf", 2, true));
    EXPECT_TRUE(e.insert("b", 1));
    EXPECT_TRUE(e.typed_other_form(1, 1));
    EXPECT_FALSE(e.typed_other_form(0, 1));
    EXPECT_FALSE(e.typed_other_form(3, 1));
    e.left();
    e.left();
    EXPECT_EQ(e.cursor(), 1);
    EXPECT_TRUE(e.insert("\x82\xa0", 2));
    EXPECT_FALSE(e.insert("\x82\xa0", 2)) << "6 bytes taken";
    EXPECT_EQ(e.text(), "a\x82\xa0\x8a\xbf"
                        "b");
    EXPECT_TRUE(e.remove());
    EXPECT_EQ(e.text(), "a\x82\xa0"
                        "b");
    EXPECT_FALSE(e.typed_other_form(0, 4)) << "the marked kanji went with its bytes";
}

} // namespace
} // namespace zeb
