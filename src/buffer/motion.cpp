// The four cursor motions over the edit position.
#include "buffer/motion.h"

#include "buffer/line_store.h"
#include "buffer/sjis.h"
#include "platform/sjis_bytes.h"

#include <cstring>

namespace zeb {

namespace {

void step_to_line_above() {
    --edit.current_line;
    --edit.window_row;
    edit.current_node = edit.current_node->up;
}

void step_to_line_below() {
    ++edit.current_line;
    ++edit.window_row;
    edit.current_node = edit.current_node->down;
}

bool at_last_line() {
    return edit.current_line >= store.line_count - 1;
}

} // namespace

void keep_off_second_byte() {
    const char* text = edit.current_node->text;
    const auto col = static_cast<std::size_t>(edit.cursor_col);
    // Only a lead byte right before the column can make it a second byte,
    // and only inside the line: most columns are told without walking the
    // line from its start (this runs before every key).
    if (col == 0 || ::strnlen(text, col) < col || std::memchr(text, '\n', col) != nullptr ||
        !is_lead_byte(static_cast<unsigned char>(text[col - 1])))
        return;
    if (char_kind(text, edit.cursor_col) == second_byte) --edit.cursor_col;
}

void cursor_up(std::int16_t count) {
    for (; count > 0 && edit.current_line > 0; --count) {
        step_to_line_above();
        keep_off_second_byte();
    }
}

void cursor_down(std::int16_t count) {
    for (; count > 0 && !at_last_line(); --count) {
        step_to_line_below();
        keep_off_second_byte();
    }
}

void cursor_right(std::int16_t count) {
    for (; count > 0; --count) {
        if (edit.cursor_col < current_line_end()) {
            ++edit.cursor_col;
            if (char_kind(edit.current_node->text, edit.cursor_col) == second_byte)
                ++edit.cursor_col;
        } else if (!at_last_line()) {
            step_to_line_below();
            edit.cursor_col = 0;
        } else {
            return;
        }
    }
}

void cursor_left(std::int16_t count) {
    for (; count > 0; --count) {
        const std::int16_t end = current_line_end();
        if (edit.cursor_col > end) edit.cursor_col = static_cast<std::int16_t>(end + 1);
        if (edit.cursor_col > 0) {
            --edit.cursor_col;
            if (char_kind(edit.current_node->text, edit.cursor_col) == second_byte)
                --edit.cursor_col;
        } else if (edit.current_line > 0) {
            step_to_line_above();
            edit.cursor_col = current_line_end();
        } else {
            return;
        }
    }
}

} // namespace zeb
