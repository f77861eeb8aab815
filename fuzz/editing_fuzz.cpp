// Arbitrary sequences of editing operations on an arbitrary file, each
// called as the key loop or the command interpreter calls it, with the
// window brought up to date after every step as after a key.
//
// Input: a byte choosing the memory left for editing, a byte n and n bytes
// of file, then operations: one byte selects the operation, the bytes after
// it are its arguments.
#include "fuzz_support.h"

#include "buffer/editing.h"
#include "buffer/line_store.h"
#include "buffer/motion.h"
#include "buffer/rings.h"
#include "buffer/sjis.h"
#include "buffer/yank.h"
#include "commands/commands.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "screen/window.h"
#include "settings/editor_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace zeb;

// Memory left once the file is in: around the editing reserve, a few
// records apart, or the program's own budget.
std::size_t budget_for(std::uint8_t choice) {
    if (choice < 128) return edit_reserve - 256 + std::size_t{choice} * 32;
    return default_heap_budget;
}

// A small count, sometimes zero or negative, now and then a large one.
std::int16_t count_from(fuzz::input& in) {
    const std::uint8_t b = in.byte();
    if (b >= 0xF0) return static_cast<std::int16_t>((b - 0xF0) * 4000 - 30000);
    return static_cast<std::int16_t>(b % 12 - 2);
}

// What the key loop does before an edit: line_end_col from the line, and a
// column left past the line end cut back to it.
void clamp_column() {
    edit.line_end_col = current_line_end();
    if (edit.cursor_col > edit.line_end_col) edit.cursor_col = edit.line_end_col;
}

// Insert bytes as a typed key does: all of them and the cursor past them
// when the line has room for them, else nothing (the key loop's bell).
// True when they went in.
bool type_bytes(const char* bytes, int count) {
    if (line_room() < count) return false;
    for (int i = 0; i < count; ++i, ++edit.cursor_col) insert_char(bytes[i]);
    return true;
}

// Run a command text made of a letter and an argument from the input.
void command(char letter, fuzz::input& in) {
    char text[64];
    std::snprintf(text, sizeof text, "%c%s", letter, in.until(0).substr(0, 62).c_str());
    run_command(text);
}

// One operation; returns its name for the report. The names of commands
// begin "a ".
const char* step(fuzz::input& in) {
    const std::uint8_t op = in.byte() % 16;
    switch (op) {
    case 0: { // a typed byte (control bytes are never inserted as text)
        const std::uint8_t b = in.byte();
        if (b < 0x20) return "nothing";
        clamp_column();
        const bool off = fuzz::cursor_off_second_byte();
        const char byte = static_cast<char>(b);
        if (type_bytes(&byte, 1) && off) fuzz::check_cursor_after_typing("typing a byte");
        return "typing a byte";
    }
    case 1: { // a typed double-byte character
        const std::uint8_t lead = in.byte(), trail = in.byte();
        clamp_column();
        const bool off = fuzz::cursor_off_second_byte();
        const char pair[2] = {
            static_cast<char>(lead < 0x80 ? 0x81 + lead % 0x1F : 0xE0 + lead % 0x1D),
            static_cast<char>(0x40 + trail % 0xBD)};
        if (type_bytes(pair, 2) && off) fuzz::check_cursor_after_typing("typing a kanji");
        return "typing a kanji";
    }
    case 2: {
        const std::int16_t count = count_from(in);
        clamp_column();
        const bool off = fuzz::cursor_off_second_byte() && !fuzz::join_may_pair(count + 1);
        delete_chars(count);
        if (off) fuzz::check_cursor("delete_chars");
        return "delete_chars";
    }
    case 3: {
        clamp_column();
        const bool off = fuzz::cursor_off_second_byte();
        split_line();
        if (off) fuzz::check_cursor("split_line");
        return "split_line";
    }
    case 4: { // Del at the line end joins the next line
        edit.cursor_col = current_line_end();
        clamp_column();
        const bool off = !fuzz::join_may_pair(1);
        delete_chars(1);
        if (off) fuzz::check_cursor("joining lines");
        return "joining lines";
    }
    case 5:
        delete_lines(count_from(in));
        return "delete_lines";
    case 6:
        yank_lines(count_from(in));
        return "yank_lines";
    case 7: {
        const std::uint8_t b = in.byte();
        put_group(b & 0x80 ? delete_ring : yank_ring, static_cast<std::int16_t>(b % 40 - 4));
        return "put_group";
    }
    case 8:
        cursor_up(count_from(in));
        return "cursor_up";
    case 9:
        cursor_down(count_from(in));
        return "cursor_down";
    case 10: {
        const std::int16_t count = count_from(in);
        cursor_left(count);
        if (count > 0) fuzz::check_cursor("cursor_left"); // 0 or less does nothing
        return "cursor_left";
    }
    case 11: {
        const std::int16_t count = count_from(in);
        const bool stuck = fuzz::stuck_past_last_line_end();
        cursor_right(count);
        if (count > 0 && !stuck) fuzz::check_cursor("cursor_right");
        return "cursor_right";
    }
    case 12:
        command('/', in);
        return "a forward search";
    case 13:
        command('?', in);
        return "a backward search";
    case 14:
        command("!Jjxdyopa"[in.byte() % 9], in);
        return "a command";
    default:
        return "nothing";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::in_scratch_dir scratch; // what the run writes stays out of the way
    fuzz::input in(data, size);
    const std::size_t budget = budget_for(in.byte());
    fuzz::start_afresh(10000);
    try {
        fuzz::read_first_file(in.bytes(in.byte()));
        heap_set_budget(budget);
        the_console().clear_window();
        repaint_window();
        while (!in.empty()) {
            const char* name = step(in);
            fuzz::check_store(name);
            // A command places the window itself, but may leave the current
            // line below it for the update that follows the key.
            if (std::strncmp(name, "a ", 2) == 0) fuzz::check_window(name, false);
            update_window();
            fuzz::check_window(name);
        }
    } catch (const process_ended&) {
        fuzz::fail("editing", "the editor ended");
    }
    return 0;
}
