// The four cursor motions over the edit position.
#include "buffer/motion.h"

#include "buffer/line_store.h"
#include "buffer/sjis.h"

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
    if (char_kind(edit.current_node->text, edit.cursor_col) == second_byte) --edit.cursor_col;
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
