// Yank and put.
#include "buffer/yank.h"

#include "buffer/editing.h"
#include "buffer/line_store.h"

#include <cstring>

namespace zeb {

// Yanking fills a private group with copies and pushes it only once complete; putting replays a
// ring's group below the cursor, one split_line per line.
int yank_lines(std::int16_t count) {
    line_group group;
    if (!open_group(group)) return no_memory;
    // The store's bottom sentinel, whose down is NULL, ends the walk; count <= 0 copies nothing
    // but still pushes an empty group.
    for (line_node* line = edit.current_node; count > 0 && line->down; line = line->down, --count) {
        line_node* copy = new_line_node();
        if (!copy) {
            forget_group(group.top);
            return no_memory;
        }
        std::memcpy(copy->text, line->text, line_text_size);
        append_to_group(group, copy);
    }
    push_group(yank_ring, group);
    return 0;
}

int put_group(const line_ring& ring, std::int16_t slot) {
    if (slot < 0 || slot >= ring_slots || !ring.slots[slot]) return 0;
    int verdict = 0;
    for (line_node* line = ring.slots[slot]->down; line->down; line = line->down) {
        // Splitting at the line end carries no text down, so the new current line can be
        // overwritten, and the next pass continues below it, keeping the group's order.
        edit.cursor_col = current_line_end();
        if ((verdict = split_line()) != 0) break;
        set_line_text(edit.current_node, edit.current_line, line->text);
    }
    // Reached after a refused split too.
    edit.cursor_col = 0;
    return verdict;
}

} // namespace zeb
