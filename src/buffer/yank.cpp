// Yank, put and the ring list.
#include "buffer/yank.h"

#include "buffer/editing.h"
#include "buffer/line_store.h"
#include "editor_settings.h"
#include "platform/console.h"
#include "screen/no_memory.h"
#include "screen/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zeb {

int yank_lines(std::int16_t count) {
    line_group group;
    if (!open_group(group)) return -1;
    for (line_node* line = edit.current_node; count > 0 && line->down; line = line->down, --count) {
        line_node* copy = new_line_node();
        if (!copy) {
            report_no_memory(1);
            wait_for_reply();
            return -1;
        }
        std::memcpy(copy->text, line->text, line_text_size);
        append_to_group(group, copy);
    }
    push_group(yank_ring, group);
    return 0;
}

int put_group(const line_ring& ring, std::int16_t slot) {
    if (slot < 0 || slot >= ring_slots || !ring.slots[slot]) return 0;
    for (line_node* line = ring.slots[slot]->down; line->down; line = line->down) {
        edit.cursor_col = static_cast<std::int16_t>(text_length(edit.current_node->text) - 1);
        if (split_line() != 0) break;
        std::memcpy(edit.current_node->text, line->text, line_text_size);
    }
    edit.cursor_col = 0;
    return 0;
}

namespace {

constexpr int list_left = 35, list_top = 2, list_right = 75, list_bottom = 22;

// The list's excerpt of a slot: its group's first line cut to 30 bytes.
void excerpt_of(const line_node* top, char* excerpt) {
    static const char empty_slot[] = "                                      "; // 38 spaces
    static const char no_line[] = "(no line)\n";
    const char* text = !top ? empty_slot : top->down->down ? top->down->text : no_line;
    const std::size_t length = std::min(std::strlen(text), std::size_t{excerpt_bytes});
    std::memcpy(excerpt, text, length);
    excerpt[length] = '\0';
}

} // namespace

int show_ring(const line_ring& ring) {
    the_console().set_window(list_left, list_top, list_right, list_bottom);
    for (int i = 0; i < listed_slots; ++i) {
        char excerpt[excerpt_bytes + 1];
        char row[excerpt_bytes + 16];
        excerpt_of(ring.slots[i], excerpt);
        std::snprintf(row, sizeof row, " %d : %s", i, excerpt);
        paint_line(static_cast<std::int16_t>(i + 1), 0, row);
    }
    return 0;
}

} // namespace zeb
