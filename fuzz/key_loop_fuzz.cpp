// Arbitrary keys through the key loop on the virtual console, with the
// replies to every prompt typed from the same input, as a user types them.
//
// Input: a byte choosing the screen and the memory left, a byte n and n
// bytes of file, then keys. A key is a byte; 0xFF then X is the special key
// 0xFF00 + X (X 0xFE and 0xFF: the plain bytes 0xFE and 0xFF); 0xFE holds
// shift down for the key after it. A prompt takes its reply from the bytes
// that follow, up to a CR.
//
// Nothing may touch the real system: macro keys are dropped, and so are the
// commands that read or write files or run a shell (the command prompt's
// letter is taken from a table of the others, and the line editor's erasing
// keys are dropped from that line so that the letter stays first).
#include "fuzz_support.h"

#include "buffer/editing.h"
#include "buffer/line_store.h"
#include "key_loop.h"
#include "machine/machine_driver.h"
#include "platform/heap.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "platform/sjis_bytes.h"
#include "settings/editor_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

using namespace zeb;

constexpr int screen_rows[] = {25, 25, 3, 4, 5, 8, 13, 24};
// Every command letter but those of files and shells, and an empty line.
constexpr char prompt_letters[] = "tTvVcCqQyYpPaAxXoOdD?/jJ:!uUzb \r";

// What the previous key asks of the cursor once it is handled.
enum class cursor_rule { none, motion, within_line, after_typing };

struct key_state {
    fuzz::input* in = nullptr;
    bool shift = false;
    bool command_line_next = false; // the next reply is the command prompt's
    bool unsettled = false;         // a command from the prompt has run since the last update
    cursor_rule rule = cursor_rule::none;
    bool pair_open = false; // the last key was a first byte waiting for its second
    const char* last = "the start";
};
key_state typing;
// ZEB_FUZZ_TRACE set: every key is listed with the position it meets.
const bool tracing = std::getenv("ZEB_FUZZ_TRACE") != nullptr;

bool vi_mode() {
    return std::strcmp(settings.mode_word, "VI") == 0;
}

bool is_file_or_shell_letter(unsigned char c) {
    return c == 'e' || c == 'r' || c == 'w' || c == 's';
}

// What the key loop will do with the key, as far as the checks care.
cursor_rule rule_for(std::uint16_t key, bool shift) {
    const unsigned char low = key & 0xFF;
    if (vi_mode()) {
        if (key == 'h' || key == 'l') return cursor_rule::motion;
        if (low == 'x') return cursor_rule::within_line;
        if ((low >= 'a' && low <= 'z') || key == '!' || key == '/' || key == ':' || key == '?')
            return cursor_rule::none;
    }
    switch (key) {
    case keys::left:
    case keys::right:
        return cursor_rule::motion;
    case keys::backspace:
    case keys::enter:
        return cursor_rule::within_line;
    case keys::del:
    case keys::insert:
        return shift ? cursor_rule::none : cursor_rule::within_line;
    case keys::tab:
        return cursor_rule::after_typing;
    default:
        break;
    }
    // The other bound keys: prompt, F2, jumps, Up, Down, Shift-F10.
    for (std::uint16_t bound :
         {keys::f1, keys::f2, keys::home, keys::up, keys::page_up, keys::end, keys::down,
          keys::page_down, keys::shift_f10, keys::ctrl_home, keys::escape})
        if (key == bound) return cursor_rule::none;
    if (key == keys::byte_ff) return cursor_rule::none; // ends the pass, nothing else
    // A special key whose byte would open a pair is refused: nothing moves.
    if (key > 0xFF && is_lead_byte(static_cast<unsigned char>(low))) return cursor_rule::none;
    return low >= 0x20 ? cursor_rule::after_typing : cursor_rule::none;
}

// The next key of the input, macro keys and (in VI mode) the file and shell
// letters left out; Shift-F10 once the input is used up.
std::uint16_t next_key(bool& shift) {
    fuzz::input& in = *typing.in;
    for (;;) {
        shift = false;
        if (in.empty()) return keys::shift_f10;
        std::uint8_t b = in.byte();
        if (b == 0xFE) {
            shift = true;
            b = in.byte();
        }
        std::uint16_t key = b;
        if (b == 0xFF) {
            const std::uint8_t x = in.byte();
            key = x >= 0xFE ? x : static_cast<std::uint16_t>(0xFF00 | x);
        }
        if (key >= keys::f3 && key <= keys::f10) continue;
        if (vi_mode() && is_file_or_shell_letter(key & 0xFF)) continue;
        return key;
    }
}

std::int16_t read_key() {
    fuzz::check_store(typing.last);
    // A command from the prompt ends the pass without the window's update.
    fuzz::check_window(typing.last, !typing.unsettled);
    if (typing.rule == cursor_rule::within_line) fuzz::check_cursor(typing.last);
    if (typing.rule == cursor_rule::after_typing) fuzz::check_cursor_after_typing(typing.last);
    bool shift;
    const std::uint16_t key = next_key(shift);
    typing.shift = shift;
    // A first byte waits for the next key; a second byte after it inserts
    // the pair. Text that does not fit whole is refused, the cursor stays.
    const bool completes_pair = typing.pair_open && key >= 0x40 && key <= 0xFC && key != 0x7F;
    typing.pair_open =
        !completes_pair && key < 0x100 && is_lead_byte(static_cast<unsigned char>(key));
    const int bytes_typed = completes_pair ? 2 : key == keys::tab ? 4 : 1;
    typing.rule = completes_pair     ? cursor_rule::after_typing
                  : typing.pair_open ? cursor_rule::none
                                     : rule_for(key, shift);
    if (typing.rule == cursor_rule::after_typing && line_room() < bytes_typed)
        typing.rule = cursor_rule::none;
    // An edit keeps the cursor off second bytes only where it starts off
    // them; a horizontal move always puts it off them.
    if (typing.rule != cursor_rule::motion &&
        (!fuzz::cursor_off_second_byte() || fuzz::join_may_pair(2)))
        typing.rule = cursor_rule::none;
    if (typing.rule == cursor_rule::motion) typing.rule = cursor_rule::within_line;
    const bool rightward = key == keys::right || (vi_mode() && key == 'l');
    if (rightward && fuzz::stuck_past_last_line_end()) typing.rule = cursor_rule::none;
    // Keys that may end the pass without the window's update (a plain byte 0xFF, and
    // Del or Backspace joining lines) leave it as the command left it.
    const bool prompt = key == keys::escape || key == keys::f1;
    const bool no_update = key == keys::byte_ff || key == keys::del || key == keys::backspace;
    typing.command_line_next = prompt;
    typing.unsettled = prompt || (typing.unsettled && no_update);
    static char name[32];
    std::snprintf(name, sizeof name, "key %04X%s", key, shift ? " with shift" : "");
    typing.last = name;
    if (tracing)
        std::fprintf(stderr, "line %d/%d col %d row %d: %s\n", edit.current_line, store.line_count,
                     edit.cursor_col, edit.window_row, name);
    return static_cast<std::int16_t>(key);
}

std::int16_t shift_state() {
    return typing.shift ? 1 : 0;
}

std::int16_t nothing() {
    return 0;
}

// Reply lines typed from the input; Enter once it is used up.
class typed_replies : public char_source {
  public:
    int next_char() override {
        fuzz::input& in = *typing.in;
        if (!in_line) {
            in_line = true;
            if (typing.command_line_next) {
                typing.command_line_next = false;
                command_line = true;
                const char letter = prompt_letters[in.byte() % (sizeof prompt_letters - 1)];
                if (tracing) std::fprintf(stderr, "  command letter %c\n", letter);
                return letter == '\r' ? end_line() : letter;
            }
            command_line = false;
        }
        for (;;) {
            if (in.empty()) return enter_or_give_up();
            enters_after_end = 0;
            const std::uint8_t c = in.byte();
            if (c == '\r' || c == '\n') return end_line();
            // ESC, Ctrl-C and Ctrl-G cancel the prompt: the next prompt
            // starts a line of its own (a command line with its safe letter).
            if (c == 0x1B || c == 0x03 || c == 0x07) {
                in_line = false;
                return c;
            }
            if (command_line && (c == 0x08 || c == 0x7F || c == 0x15)) continue;
            if (tracing) std::fprintf(stderr, "  reply byte %02X\n", c);
            return c;
        }
    }
    bool in_line = false;

  private:
    int end_line() {
        in_line = false;
        return '\r';
    }
    // Enter, once the input is used up; but a prompt that refuses Enter (a
    // file name that does not name what was typed) would take it forever, so
    // after many in a row it gets ESC and is cancelled.
    int enter_or_give_up() {
        if (++enters_after_end <= 256) return end_line();
        enters_after_end = 0;
        in_line = false;
        return 0x1B;
    }
    int enters_after_end = 0;
    bool command_line = false;
};
typed_replies replies;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::in_scratch_dir scratch; // what the run writes stays out of the way
    fuzz::input in(data, size);
    const std::uint8_t setup = in.byte();
    fuzz::start_afresh(10000);
    fuzz::set_screen(screen_rows[setup % std::size(screen_rows)], setup & 0x08 ? 40 : 80);
    typing = key_state{};
    typing.in = &in;
    replies = typed_replies{};
    try {
        fuzz::read_first_file(in.bytes(in.byte()));
        if (setup & 0x30) heap_set_budget(edit_reserve - 128 + (setup >> 4) * 96);
        driver = {nothing, read_key, read_key, shift_state, nothing, nothing, nothing};
        set_char_source(&replies);
        while (key_loop() == 0) {
        }
        fuzz::fail(typing.last, "the key loop asked for the end");
    } catch (const process_ended&) {
        // Shift-F10, or a quit the user confirmed.
    }
    return 0;
}
