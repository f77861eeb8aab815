// The line store, the edit position and the memory rule for new lines.
#include "buffer/line_store.h"

#include "platform/heap.h"
#include "platform/process.h"
#include "screen/no_memory.h"

#include <cstring>

namespace zeb {

line_store store;
edit_position edit;
bool text_changed = false;

std::int16_t text_length(const char* text) {
    return static_cast<std::int16_t>(std::strlen(text));
}

int init_line_store() {
    auto* top = static_cast<line_node*>(heap_take(sizeof(line_node)));
    auto* bottom = top ? static_cast<line_node*>(heap_take(sizeof(line_node))) : nullptr;
    if (!bottom) {
        report_no_memory(1);
        end_process(0);
    }
    top->up = nullptr;
    std::memcpy(top->text, "\n", 2);
    top->text[line_text_size - 1] = '\0';
    bottom->down = nullptr;
    top->down = bottom;
    bottom->up = top;
    store = {top, bottom, 0};
    text_changed = false;
    edit.current_node = top;
    return 0;
}

line_node* find_line(std::int16_t n) {
    const int cur = edit.current_line, count = store.line_count;
    line_node* node;
    if (n == cur) return edit.current_node;
    if (n > cur) {
        if (n - cur < count - n) {
            node = edit.current_node;
            for (int i = n - cur; i > 0; --i) node = node->down;
        } else {
            node = store.bottom_sentinel->up;
            for (int index = count - 1; index > n; --index) node = node->up;
        }
    } else if (cur - n > n) {
        node = store.top_sentinel->down;
        for (int i = 0; i < n; ++i) node = node->down;
    } else {
        node = edit.current_node;
        for (int i = cur - n; i > 0; --i) node = node->up;
    }
    return node;
}

line_node* take_line_node(std::uint32_t reserve) {
    auto* node = static_cast<line_node*>(heap_take(sizeof(line_node)));
    if (!node || heap_free_bytes() < reserve) return nullptr;
    return node;
}

line_node* new_line_node() {
    return take_line_node(edit_reserve);
}

void link_below(line_node* node, line_node* above) {
    node->up = above;
    node->down = above->down;
    above->down->up = node;
    above->down = node;
}

} // namespace zeb
