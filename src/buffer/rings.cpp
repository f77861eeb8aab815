// Line groups, the yank and delete rings, and line deletion.
#include "buffer/rings.h"

#include <cstring>

namespace zeb {

line_ring yank_ring;
line_ring delete_ring;

void empty_rings() {
    yank_ring = {};
    delete_ring = {};
}

bool open_group(line_group& group) {
    group.top = new_line_node();
    group.closing = group.top ? new_line_node() : nullptr;
    if (!group.closing) {
        if (group.top) give_back_line_node(group.top);
        return false;
    }
    group.top->up = nullptr;
    group.closing->down = nullptr;
    group.top->down = group.closing;
    group.closing->up = group.top;
    return true;
}

void append_to_group(line_group& group, line_node* node) {
    link_below(node, group.closing->up);
}

void forget_group(line_node* top) {
    while (top) {
        line_node* next = top->down;
        give_back_line_node(top);
        top = next;
    }
}

void push_group(line_ring& ring, const line_group& group) {
    forget_group(ring.slots[ring_slots - 1]);
    std::memmove(&ring.slots[1], &ring.slots[0], sizeof ring.slots - sizeof ring.slots[0]);
    ring.slots[0] = group.top;
}

namespace {

// The store has lost every line: one empty line takes their place. The edit
// reserve is not kept here: the store must never be empty, and the group's
// sentinels have just left at least that much free. Should the heap still
// have no block, the line deleted last is taken back from its group and
// becomes the empty line: no_memory, else 0.
int leave_one_empty_line(line_group& group) {
    line_node* node = take_line_node(0);
    const int verdict = node ? 0 : no_memory;
    if (!node) {
        node = group.closing->up;
        unlink_node(node);
    }
    std::memcpy(node->text, "\n", 2);
    node->text[line_text_size - 1] = '\0';
    add_line(node, store.top_sentinel, 0);
    edit.current_line = 0;
    edit.current_node = node;
    edit.window_row = 0;
    edit.screen_row = 1;
    return verdict;
}

} // namespace

int delete_lines(std::int16_t count) {
    line_group group;
    if (!open_group(group)) return no_memory;
    return delete_lines_into(group, count);
}

int delete_lines_into(line_group& group, std::int16_t count) {
    // current_line is -1 only before the first read, on the top sentinel.
    for (; count > 0 && edit.current_line >= 0 && edit.current_line < store.line_count; --count) {
        line_node* gone = edit.current_node;
        edit.current_node = gone->down;
        remove_line(gone, edit.current_line);
        append_to_group(group, gone);
    }
    push_group(delete_ring, group);
    if (edit.current_line < store.line_count) return 0;
    --edit.window_row;
    --edit.current_line;
    --edit.screen_row;
    edit.current_node = edit.current_node->up;
    if (edit.current_line >= 0) return 1;
    return leave_one_empty_line(group);
}

} // namespace zeb
