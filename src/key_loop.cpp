// The key loop: read a key, act on it, bring the screen up to date.
#include "key_loop.h"

#include "buffer/editing.h"
#include "buffer/history.h"
#include "buffer/line_store.h"
#include "buffer/motion.h"
#include "commands/commands.h"
#include "files/emergency_save.h"
#include "machine/machine_driver.h"
#include "macros/run_key_macro.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sjis_bytes.h"
#include "screen/follow_size.h"
#include "screen/window.h"
#include "settings/editor_settings.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace zeb {

namespace {

// Carries command texts to the interpreter, which may read a reply into it
// (the "q" confirmation).
char loop_command[256];

// What a key leaves the loop to do: go on to the screen update and the next
// key, end the pass (the next one repaints everything), or end the editor.
enum class key_verdict { go_on, new_pass, end_editor };
using enum key_verdict;

bool vi_mode() {
    return std::strcmp(settings.mode_word, "VI") == 0;
}

void clamp_column() {
    if (edit.cursor_col > edit.line_end_col) edit.cursor_col = edit.line_end_col;
}

void place_cursor() {
    the_console().move_to(edit.cursor_col + 1, edit.screen_row + 1);
}

void run_text(const char* text) {
    std::snprintf(loop_command, sizeof loop_command, "%s", text);
    run_command(loop_command);
}

// Several calls of a motion; each goes as far as it can.
void move(void (*motion)(std::int16_t), std::initializer_list<std::int16_t> steps) {
    for (std::int16_t count : steps) motion(count);
}

void move_arrow(void (*motion)(std::int16_t), bool fast) {
    if (fast)
        move(motion, {10, 5, 1});
    else
        move(motion, {1});
}

// Insert bytes typed at the cursor (clamped to the line end first), echoed
// and stepped over, when the line has room for all of them; otherwise the
// bell, and the line, the screen and the cursor stay as they were. A double-byte
// character and the four spaces of a Tab go in whole or not at all.
void insert_typed(const char* bytes, int count, bool step_over = true) {
    if (line_room() < count) {
        ring_bell();
        return;
    }
    clamp_column();
    the_console().write(bytes, static_cast<std::size_t>(count));
    const std::int16_t start = edit.cursor_col;
    for (int i = 0; i < count; ++i, ++edit.cursor_col) settle_edit(insert_char(bytes[i]));
    if (!step_over) edit.cursor_col = start;
}

key_verdict command_prompt() {
    settings.command_line[0] = '\0';
    return run_command(settings.command_line) == 0 ? new_pass : end_editor;
}

// VI mode: punctuation commands, hjkl, and every other lower-case letter as
// its one-letter command. False when the key is not one of these.
bool vi_key(std::uint16_t key, bool fast) {
    void (*motion)(std::int16_t) = nullptr;
    switch (key) {
    case '!':
    case '/':
    case ':':
    case '?': {
        const char text[2] = {static_cast<char>(key), '\0'};
        run_text(text);
        return true;
    }
    case 'h':
        motion = cursor_left;
        break;
    case 'j':
        motion = cursor_down;
        break;
    case 'k':
        motion = cursor_up;
        break;
    case 'l':
        motion = cursor_right;
        break;
    default:
        break;
    }
    if (motion) {
        if (fast)
            move(motion, {8, 1});
        else
            move(motion, {1});
        return true;
    }
    const unsigned char low = key & 0xFF;
    if (low >= 'a' && low <= 'z') {
        const char text[2] = {static_cast<char>(low), '\0'};
        run_text(text);
        return true;
    }
    return false;
}

key_verdict prompt_key(std::uint16_t, bool) {
    return command_prompt();
}

key_verdict toggle_vi_mode(std::uint16_t, bool) {
    std::strcpy(settings.mode_word, vi_mode() ? "NOVI" : "VI");
    return go_on;
}

key_verdict macro_key(std::uint16_t key, bool) {
    run_key_macro(static_cast<std::int16_t>(key - keys::f3 + 3));
    return go_on;
}

template <void (*motion)(std::int16_t)> key_verdict arrow_key(std::uint16_t, bool fast) {
    move_arrow(motion, fast);
    return go_on;
}

key_verdict insert_space(std::uint16_t, bool) {
    insert_typed(" ", 1, false); // the cursor stays on the new space
    return go_on;
}

key_verdict insert_tab(std::uint16_t, bool) {
    key_types();
    insert_typed("    ", 4);
    return go_on;
}

key_verdict quit_at_once(std::uint16_t, bool) {
    end_process(0);
}

// Ctrl-Z and Ctrl-Y: the undo and redo commands, in both modes.
constexpr std::uint16_t undo_key = 0x001A, redo_key = 0x0019;

// A bound key runs its command, or its fast command when shifted (and it
// has one); a key with no command for the shift state runs its action.
struct key_binding {
    std::uint16_t key;
    const char* command;      // run_command's text; nullptr: the action
    const char* fast_command; // the same, shifted
    key_verdict (*action)(std::uint16_t key, bool fast);
};

constexpr key_binding binding_table[] = {
    {keys::f1, nullptr, nullptr, prompt_key},
    {keys::escape, nullptr, nullptr, prompt_key},
    {keys::f2, nullptr, nullptr, toggle_vi_mode},
    {keys::f3, nullptr, nullptr, macro_key},
    {keys::f3 + 1, nullptr, nullptr, macro_key},
    {keys::f3 + 2, nullptr, nullptr, macro_key},
    {keys::f3 + 3, nullptr, nullptr, macro_key},
    {keys::f3 + 4, nullptr, nullptr, macro_key},
    {keys::f3 + 5, nullptr, nullptr, macro_key},
    {keys::f3 + 6, nullptr, nullptr, macro_key},
    {keys::f10, nullptr, nullptr, macro_key},
    {keys::home, "J0", "J0", nullptr},
    {keys::end, "J$", "J$", nullptr},
    {keys::ctrl_home, "J$", "J$", nullptr},
    {keys::page_up, "J-11", "J-22", nullptr},
    {keys::page_down, "J+11", "J+22", nullptr},
    {keys::up, nullptr, nullptr, arrow_key<cursor_up>},
    {keys::down, nullptr, nullptr, arrow_key<cursor_down>},
    {keys::left, nullptr, nullptr, arrow_key<cursor_left>},
    {keys::right, nullptr, nullptr, arrow_key<cursor_right>},
    {keys::insert, nullptr, "o", insert_space},
    {keys::shift_f10, nullptr, nullptr, quit_at_once},
    {keys::tab, nullptr, nullptr, insert_tab},
    {undo_key, "u", "u", nullptr},
    {redo_key, "U", "U", nullptr},
};
static_assert(keys::f3 + 7 == keys::f10);

const key_binding* binding_of(std::uint16_t key) {
    for (const key_binding& binding : binding_table)
        if (binding.key == key) return &binding;
    return nullptr;
}

key_verdict run_binding(const key_binding& binding, std::uint16_t key, bool fast) {
    const char* text = fast ? binding.fast_command : binding.command;
    if (text == nullptr) return binding.action(key, fast);
    run_text(text);
    return go_on;
}

// Keys without a binding: Del, Backspace, control characters, text. Each
// but text first clamps the column; text does so only once it is taken.
key_verdict other_key(std::uint16_t key, bool fast) {
    if (key == keys::del) {
        clamp_column();
        if (fast) {
            run_text("d");
        } else if (settle_edit(delete_chars(1)) != 0) { // joined, or a message shown
            place_cursor();
            return new_pass;
        }
        return go_on;
    }
    if (key == keys::backspace) {
        clamp_column();
        if (edit.cursor_col > 0) {
            key_types(); // within a line it corrects what is being typed
            --edit.cursor_col;
            place_cursor();
        }
        if (settle_edit(delete_chars(1)) != 0) {
            place_cursor();
            return new_pass;
        }
        return go_on;
    }
    const char low = static_cast<char>(key & 0xFF);
    if (static_cast<unsigned char>(low) < 0x20) {
        clamp_column();
        the_console().forget_screen(); // a repaint mends what others wrote over
        repaint_window();
    } else if (key > 0xFF && is_lead_byte(static_cast<unsigned char>(low))) {
        // A special key's low byte that opens a pair would make the next
        // character half of a kanji nobody typed: refused, as a first byte
        // typed alone is.
        ring_bell();
    } else {
        key_types();
        insert_typed(&low, 1);
    }
    return go_on;
}

key_verdict handle_key(std::uint16_t key, bool fast) {
    if (vi_mode() && vi_key(key, fast)) return go_on;
    if (const key_binding* binding = binding_of(key)) return run_binding(*binding, key, fast);
    return other_key(key, fast);
}

// What may have cut the key wait short, acted on here, where the text is
// between two edits: an ending saves the text when it was changed and ends
// the program (further endings wait until the save is done); a new screen
// size is followed, the whole screen repainted.
void act_on_what_happened() {
    if (const int signal_number = pending_ending_signal()) {
        const ending_signals_held saving;
        save_and_end(signal_number);
    }
    if (screen_size_changed()) follow_screen_size();
}

// The next key code from the driver. Its reads give no key when an ending
// or a new size cuts their wait short; the loop then acts on it and waits on.
std::uint16_t next_key() {
    for (;;) {
        act_on_what_happened();
        const key_code key = driver.poll_key();
        if (key == no_key) continue;
        take_down_note(); // a note stays until the next key, and no longer
        return static_cast<std::uint16_t>(key);
    }
}

// A plain key code that opens a double-byte character.
bool starts_pair(std::uint16_t key) {
    return key < 0x100 && is_lead_byte(static_cast<unsigned char>(key));
}

// A plain key code that can close one.
bool ends_pair(std::uint16_t key) {
    return key < 0x100 && is_trail_byte(static_cast<unsigned char>(key));
}

// A double-byte character arrives as two key codes. They are taken together
// here, before any binding, so that in VI mode too the pair is text and its
// second byte never runs a command. True when the pair was handled; false
// with key set to the key that acts now: key itself when it opens no pair,
// or, after the bell, the key that followed a first byte it cannot close
// (the first byte is dropped).
bool take_pair(std::uint16_t& key) {
    if (!starts_pair(key)) return false;
    const std::uint16_t next = next_key();
    if (!ends_pair(next)) {
        ring_bell();
        key = next;
        return false;
    }
    edit.line_end_col = current_line_end();
    const char pair[2] = {static_cast<char>(key), static_cast<char>(next)};
    key_types();
    insert_typed(pair, 2);
    return true;
}

// One key, and the second of a pair with it.
key_verdict act_on_key(std::uint16_t key) {
    if (take_pair(key)) return go_on;
    if (key == keys::byte_ff) {
        place_cursor();
        return new_pass;
    }
    const bool fast = (driver.shift_state() & 1) != 0;
    edit.line_end_col = current_line_end();
    if (key == keys::enter) {
        clamp_column();
        settle_edit(split_line());
        update_window();
        place_cursor();
        return new_pass;
    }
    return handle_key(key, fast);
}

} // namespace

int key_loop() {
    repaint_window();
    // A command may leave the current line off the text area (a line opened
    // or put below the bottom row, the last line deleted on the top row):
    // it is brought into view before the first key, not after it.
    if (edit.window_row < 0 || edit.window_row >= settings.text_rows) update_window();
    for (;;) {
        check_line_store("a key"); // the sanitizer build's check; nothing elsewhere
        keep_off_second_byte();    // a jump or a deletion may have kept the column there
        show_status();
        const std::uint16_t key = next_key();
        // What one key changes is one step of the history (a run of typing,
        // one for all its keys).
        key_begins();
        const key_verdict verdict = act_on_key(key);
        key_ends();
        if (verdict != go_on) return verdict == end_editor ? 1 : 0;
        update_window();
    }
}

} // namespace zeb
