// Key decoding: the bytes terminals send, under xterm and tmux terminfo.
#include "platform/terminal_keyboard.h"

#include "platform/signals.h"
#include "platform/virtual_console.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zeb {
namespace {

// One row of the decoding table: the bytes a terminal sends and the single event they must give.
// For a text event the CP932 bytes are compared, for a key event the scan code, and the modifiers
// for both.
struct key_case {
    std::string bytes;
    key_event::kind type;
    std::string text;       // kind::text: the CP932 bytes
    std::uint8_t scan_code; // kind::key
    std::uint8_t modifiers;
};

// Builds a row for a text event; its scan code stays 0 and is not compared.
key_case text(std::string bytes, std::string cp932, std::uint8_t modifiers = 0) {
    return {std::move(bytes), key_event::kind::text, std::move(cp932), 0, modifiers};
}
// Builds a row for a key event, whose text is left empty and is not compared.
key_case key(std::string bytes, std::uint8_t scan_code, std::uint8_t modifiers = 0) {
    return {std::move(bytes), key_event::kind::key, "", scan_code, modifiers};
}

using namespace modifier;

// In the sequences with a second parameter, that number is 1 plus the modifier bits: 2 is Shift, 3
// is Alt and 5 is Ctrl. The arrows and Home appear in two forms, after ESC [ and after ESC O,
// because terminals switch between them. The byte 0x7F gives a plain 0x08, while 0x08 itself gives
// the same byte with Ctrl, so the modifier is what tells the two apart.
const key_case key_table[] = {
    text("a", "a"),
    text("Z", "Z"),
    text("\r", "\r"),
    text("\x7f", "\x08"),
    text("\x08", "\x08", ctrl),
    text("\t", "\t"),
    key("\x1b[Z", scan::tab, shift),
    text("\x01", "\x01", ctrl),
    text("\x03", "\x03", ctrl), // Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q are keys like any other
    text("\x1a", "\x1a", ctrl),
    text("\x13", "\x13", ctrl),
    text("\x11", "\x11", ctrl),
    key("\x1bx", 0x2D, alt),
    key("\x1bQ", 0x10, alt),
    key("\x1b"
        "1",
        0x02, alt),
    key("\x1bOP", scan::f1),
    key("\x1b[15~", scan::f1 + 4),
    key("\x1b[21~", scan::f10),
    key("\x1b[23~", scan::f11),
    key("\x1b[24~", scan::f12),
    key("\x1b[1;2P", scan::f1, shift),
    key("\x1b[21;2~", scan::f10, shift), // F22: Shift+F10
    key("\x1b[24;2~", scan::f12, shift),
    key("\x1b[A", scan::up),
    key("\x1bOA", scan::up),
    key("\x1b[1;2B", scan::down, shift),
    key("\x1b[1;5D", scan::left, ctrl),
    key("\x1b[1;3C", scan::right, alt),
    key("\x1b[H", scan::home),
    key("\x1bOH", scan::home),
    key("\x1b[1;5H", scan::home, ctrl),
    key("\x1b[F", scan::end),
    key("\x1b[1~", scan::home), // tmux and screen: "Find"
    key("\x1b[4~", scan::end),  // ... and "Select"
    key("\x1b[5~", scan::page_up),
    key("\x1b[6~", scan::page_down),
    key("\x1b[5;2~", scan::page_up, shift),
    key("\x1b[2~", scan::insert),
    key("\x1b[3~", scan::del),
    text("\xe6\xbc\xa2", "\x8a\xbf"), // 漢
    text("\xe3\x81\x82", "\x82\xa0"), // あ
    text("\xef\xbd\xb1", "\xb1"),     // half-width ｱ
    text("\xce\xb1", "\x83\xbf"),     // α
    text("\xef\xbd\x9e", "\x81\x60"), // ～ (fullwidth tilde)
};

// Escape bytes would disturb the terminal that shows a failure, so the trace prints them in
// escaped form.
std::string describe(const std::string& bytes) {
    return testing::PrintToString(bytes);
}

// The parameter is the terminal's name, which each test hands to its decoder.
class key_decoding : public testing::TestWithParam<const char*> {};

TEST_P(key_decoding, sequences_give_their_keys) {
    // One decoder serves the whole table, so a byte left over from one row would spoil the next.
    key_decoder decoder(GetParam());
    for (const key_case& c : key_table) {
        SCOPED_TRACE(describe(c.bytes));
        decoder.push(c.bytes.data(), c.bytes.size());
        key_event e;
        ASSERT_EQ(decoder.next(e), key_decoder::result::event);
        EXPECT_EQ(e.type, c.type);
        if (c.type == key_event::kind::text)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.bytes), e.length), c.text);
        else
            EXPECT_EQ(int(e.scan_code), int(c.scan_code));
        EXPECT_EQ(int(e.modifiers), int(c.modifiers));
        // Asking again must give nothing: a sequence recognised too early would leave its tail
        // behind as extra characters.
        EXPECT_EQ(decoder.next(e), key_decoder::result::none) << "one key, one event";
    }
}

TEST_P(key_decoding, a_lone_escape_is_the_escape_key_once_the_wait_is_over) {
    key_decoder decoder(GetParam());
    EXPECT_EQ(decoder.wait_ms(), 50);
    key_event e;
    decoder.push("\x1b", 1);
    // An ESC may be the start of a sequence, so the decoder keeps it and asks for more input
    // instead of deciding.
    ASSERT_EQ(decoder.next(e), key_decoder::result::more);
    // The second argument tells the decoder that the wait is over. With nothing behind it, the
    // held ESC is then given out as text.
    ASSERT_EQ(decoder.next(e, true), key_decoder::result::event);
    EXPECT_EQ(e.type, key_event::kind::text);
    EXPECT_EQ(e.bytes[0], 0x1B);
    // An escape sequence that arrives in pieces waits for its rest.
    decoder.push("\x1b[", 2);
    ASSERT_EQ(decoder.next(e), key_decoder::result::more);
    // The B completes the two bytes already held, and together they are the Down key; the letter
    // must not come out as text.
    decoder.push("B", 1);
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.scan_code, scan::down);
}

TEST_P(key_decoding, characters_cp932_cannot_hold_are_refused) {
    key_decoder decoder(GetParam());
    // These are é, an emoji, the yen sign, the euro sign and a byte that never occurs in UTF-8, so
    // characters of two, three and four bytes are covered as well as malformed input.
    for (std::string bytes : {"\xc3\xa9", "\xf0\x9f\x98\x80", "\xc2\xa5", "\xe2\x82\xac", "\xff"}) {
        SCOPED_TRACE(describe(bytes));
        decoder.push(bytes.data(), bytes.size());
        key_event e;
        EXPECT_EQ(decoder.next(e), key_decoder::result::refused);
    }
    // What follows a refused character still arrives.
    decoder.push("\xc3\xa9x", 3);
    key_event e;
    // The two bytes of é cost one refusal, not two: the very next call already returns the x.
    EXPECT_EQ(decoder.next(e), key_decoder::result::refused);
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.bytes[0], 'x');
}

TEST_P(key_decoding, escape_before_a_character_without_a_scan_code_is_both) {
    key_decoder decoder(GetParam());
    decoder.push("\x1b/", 2);
    key_event e;
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.bytes[0], 0x1B);
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.bytes[0], '/');
    // The slash comes out as an ordinary character. No Alt is left on it, because the ESC was
    // delivered as an event of its own.
    EXPECT_EQ(e.modifiers, 0);
}

TEST_P(key_decoding, a_printable_character_read_alone_is_the_same_key_as_in_a_longer_read) {
    // The range is 0x20 to 0x7E. 0x7F is left out because it is not printable; the table above has
    // it as a Backspace.
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        SCOPED_TRACE(byte);
        // Both decoders are new in every round: one gets the character as its whole input, the
        // other gets it with an x behind it, and their first events must agree in every field.
        key_decoder alone(GetParam()), in_a_run(GetParam());
        const char c = static_cast<char>(byte);
        // The braces list two characters, so the string is the character followed by x.
        const std::string run{c, 'x'};
        alone.push(&c, 1);
        in_a_run.push(run.data(), run.size());
        key_event a, b;
        ASSERT_EQ(alone.next(a), key_decoder::result::event);
        ASSERT_EQ(in_a_run.next(b), key_decoder::result::event);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.bytes), a.length),
                  std::string(reinterpret_cast<const char*>(b.bytes), b.length));
        EXPECT_EQ(int(a.scan_code), int(b.scan_code));
        EXPECT_EQ(int(a.modifiers), int(b.modifiers));
        EXPECT_EQ(a.other_form, b.other_form);
        // Only the decoder that was given a single byte is empty now; the other still holds its x.
        EXPECT_EQ(alone.next(a), key_decoder::result::none);
    }
    // After an ESC still held, a character read alone belongs to it.
    key_decoder decoder(GetParam());
    key_event e;
    decoder.push("\x1b", 1);
    ASSERT_EQ(decoder.next(e), key_decoder::result::more);
    // The single byte arrives while an ESC is held, so it must become Alt with a key, not the text
    // "a" that it would be on its own.
    decoder.push("a", 1);
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.type, key_event::kind::key);
    EXPECT_EQ(int(e.modifiers), int(alt));
}

// The UTF-8 form of a character of the basic plane.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 and 6 bits. U+00A5 gives 0xC0 | 2 and 0x80 | 0x25, which is C2 A5.
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes carry 4, 6 and 6 bits. U+3042 gives E3, 81 and 82, the same bytes the table
        // above uses for あ.
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Pairs a Unicode character with the CP932 code it must be stored as. A code of 0 means that the
// character has to be refused, and one up to 0xFF is a single byte.
struct typed_character {
    char32_t typed;
    std::uint16_t stored;
};
constexpr typed_character typed_characters[] = {
#include "cp932_typed_characters.inc"
};

TEST(key_decoder_text, every_character_cp932_encodes_is_stored_as_its_code) {
    key_decoder decoder("xterm-256color");
    // Counts the characters marked as another form of the one stored. The total is checked after
    // the loop, so a mark that is missing or one too many is noticed.
    int other_forms = 0;
    for (const typed_character& c : typed_characters) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase << int(c.typed));
        std::string bytes = utf8_of(c.typed);
        decoder.push(bytes.data(), bytes.size());
        key_event e;
        if (c.stored == 0) {
            EXPECT_EQ(decoder.next(e), key_decoder::result::refused);
            // A refused character has no event to compare. The decoder must be ready for the next
            // character all the same, as it is used for the whole table.
            continue;
        }
        ASSERT_EQ(decoder.next(e), key_decoder::result::event);
        ASSERT_EQ(e.type, key_event::kind::text);
        // The first byte is the high half of the code: 0x8A and 0xBF make 0x8ABF. A single byte
        // stands for itself.
        std::uint16_t got =
            e.length == 2 ? std::uint16_t(e.bytes[0] << 8 | e.bytes[1]) : e.bytes[0];
        EXPECT_EQ(got, c.stored);
        // The length is checked separately, because the code alone would not show a wrong number
        // of bytes.
        EXPECT_EQ(e.length, c.stored > 0xFF ? 2 : 1);
        if (e.other_form) ++other_forms;
    }
    EXPECT_EQ(other_forms, 7) << "〜 − ‖ ¢ £ ¬ — and no other character are marked";
    // Shift-JIS 0x5C and 0x7E are the backslash and the tilde here.
    for (char32_t refused : {U'\u00A5', U'\u203E'}) {
        std::string bytes = utf8_of(refused);
        decoder.push(bytes.data(), bytes.size());
        key_event e;
        EXPECT_EQ(decoder.next(e), key_decoder::result::refused);
    }
}

TEST(key_decoder_text, text_in_another_charset_is_converted_from_it) {
    // The second argument names the charset the typed bytes are in; the events must still carry
    // CP932.
    key_decoder decoder("xterm-256color", "EUC-JP");
    struct {
        std::string typed; // EUC-JP bytes, pushed one at a time
        // The result expected after the last byte of the row. What the earlier bytes return is not
        // compared.
        key_decoder::result result;
        std::string cp932;
        bool other_form;
    } cases[] = {
        {"\xb4\xc1", key_decoder::result::event, "\x8a\xbf", false}, // 漢
        // 〜 and − are JIS X 0208's own codes in EUC-JP: no other form,
        // and a name typed with them comes back as typed.
        {"\xa1\xc1", key_decoder::result::event, "\x81\x60", false},
        {"\xa1\xdd", key_decoder::result::event, "\x81\x7c", false},
        {"\xad\xa1", key_decoder::result::refused, "", false},     // NEC row 13: none in EUC-JP
        {"\x8f\xa2\xb7", key_decoder::result::refused, "", false}, // JIS X 0212
        {"\x8e\xb1", key_decoder::result::event, "\xb1", false},   // half-width ｱ
        {"a", key_decoder::result::event, "a", false},
        {"\xa1", key_decoder::result::more, "", false}, // cut short: refused at the wait's end
        {"\xff", key_decoder::result::refused, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.typed));
        key_event e;
        key_decoder::result got = key_decoder::result::none;
        for (char byte : c.typed) {
            // One byte at a time, so a character of two or three bytes has to be kept across calls
            // until it is complete.
            decoder.push(&byte, 1);
            got = decoder.next(e);
        }
        EXPECT_EQ(got, c.result);
        if (got == key_decoder::result::more) {
            // The row that is cut short leaves its first byte in the decoder. Ending the wait
            // refuses that byte, which also keeps it from joining the first byte of the next row.
            EXPECT_EQ(decoder.next(e, true), key_decoder::result::refused);
        }
        // Refused and unfinished rows have no event to compare, and e would still hold old
        // contents.
        if (got != key_decoder::result::event) continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.bytes), e.length), c.cp932);
        EXPECT_EQ(e.other_form, c.other_form);
    }
    // A first byte without its second: refused, and the byte after it is a
    // key of its own.
    key_event e;
    // The A is not a possible second byte in EUC-JP, so it cannot complete the pair. The decoder
    // has to give up the first byte without losing the A with it.
    decoder.push("\xa1", 1);
    EXPECT_EQ(decoder.next(e), key_decoder::result::more);
    decoder.push("A", 1);
    EXPECT_EQ(decoder.next(e), key_decoder::result::refused);
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.bytes[0], 'A');
    EXPECT_EQ(decoder.next(e), key_decoder::result::none);
    // Escape sequences still decode as keys.
    decoder.push("\x1b[A", 3);
    ASSERT_EQ(decoder.next(e), key_decoder::result::event);
    EXPECT_EQ(e.scan_code, scan::up);
}

// Runs each key_decoding test once per name. The last name stands for a terminal without a
// description, under which the same sequences must still decode.
INSTANTIATE_TEST_SUITE_P(terminals, key_decoding,
                         testing::Values("xterm-256color", "tmux", "screen", "no-such-terminal"));

// The keyboard on a pipe instead of a terminal.
class piped_keyboard : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(bell), 0);
        // Reading an empty bell pipe must return at once. Without this flag a check that no bell
        // was rung would wait for ever.
        fcntl(bell[0], F_SETFL, O_NONBLOCK);
        install_console(&screen);
        // Created last, because it is given the ends of the pipes opened above.
        keys = std::make_unique<terminal_keyboard>(input[0], bell[1], "xterm-256color");
    }
    void TearDown() override {
        // The console is taken out before the screen member it points to is destroyed.
        install_console(nullptr);
        // A test that closes an end early sets its entry to -1, so that the number is not closed a
        // second time here.
        for (int fd : {input[0], input[1], bell[0], bell[1]})
            if (fd >= 0) close(fd);
    }
    void type(const std::string& bytes) {
        // The count is checked because a short write would leave a sequence cut off and make the
        // failure look like a decoding error.
        ASSERT_EQ(::write(input[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Returns the bells rung since the last call and takes them out of the pipe. An empty pipe
    // makes read() fail, which gives the empty string.
    std::string bells() {
        char bytes[16];
        ssize_t n = read(bell[0], bytes, sizeof bytes);
        return n > 0 ? std::string(bytes, n) : "";
    }
    // The keyboard reads input[0] and writes its bells to bell[1]; the test holds the opposite
    // ends, writing to input[1] and reading from bell[0].
    int input[2], bell[2];
    virtual_console screen{5, 20};
    std::unique_ptr<terminal_keyboard> keys;
};

TEST_F(piped_keyboard, reads_keys_rings_for_refused_ones_and_times_out) {
    // Three things in one write: é, which is refused, then 漢, then an ESC with nothing after it.
    type("\xc3\xa9\xe6\xbc\xa2\x1b");
    // A refused character is not returned to the caller. The call rings the bell for it and goes
    // on to the next key, so the first event is already the kanji.
    key_event e = keys->next_event(-1);
    EXPECT_EQ(bells(), "\a");
    ASSERT_EQ(e.length, 2);
    EXPECT_EQ(e.bytes[0], 0x8A);
    e = keys->next_event(-1); // a lone ESC, after the wait for more
    EXPECT_EQ(e.type, key_event::kind::text);
    EXPECT_EQ(e.bytes[0], 0x1B);
    // With no input left, a wait of 0 and a wait of 10 milliseconds both end without an event,
    // while -1 would wait without limit.
    EXPECT_EQ(keys->next_event(0).type, key_event::kind::none);
    EXPECT_EQ(keys->next_event(10).type, key_event::kind::none);
    // The earlier call emptied the pipe, so this shows that neither the lone ESC nor the waits
    // rang.
    EXPECT_EQ(bells(), "");
}

// The end of the input is noted as a hang-up, and every wait from then on
// tells it; the key typed before it still comes first. In a child, whose
// pending ending cannot reach the other tests.
TEST_F(piped_keyboard, input_that_ends_is_an_ending_for_every_wait_after_it) {
    type("q");
    close(input[1]); // the child inherits no writer
    // Marks the end as closed for TearDown.
    input[1] = -1;
    int status = test::in_child([this] {
        if (keys->next_event(-1).bytes[0] != 'q') return 3;
        // Several waits in a row show that the ending is not used up once it has been told,
        // neither for waits without limit nor for one that does not wait.
        for (int wait : {-1, -1, 0})
            if (keys->next_event(wait).type != key_event::kind::ending) return 4;
        return pending_ending_signal() == SIGHUP ? 0 : 5;
    });
    EXPECT_EQ(status, 0) << "3: the key was lost, 4: no ending, 5: not a hang-up";
}

} // namespace
} // namespace zeb
