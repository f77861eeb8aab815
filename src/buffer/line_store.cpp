// The line store, the edit position and the memory rule for new lines.
#include "buffer/line_store.h"

#include "buffer/history.h"
#include "platform/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zeb {

// Holds the text as a doubly linked list between two sentinels, so linking and unlinking need no
// special case for the first or last line. Each of the three changes tells the history before it
// touches the list or the text. None of them moves the edit position: a caller that adds or
// removes lines must bring current_line and current_node back into step, because find_line starts
// from them unchecked.
line_store store;
edit_position edit;

std::int16_t text_length(const char* text) {
    return static_cast<std::int16_t>(std::strlen(text));
}

std::int16_t current_line_end() {
    return static_cast<std::int16_t>(text_length(edit.current_node->text) - 1);
}

int init_line_store() {
    auto* top = static_cast<line_node*>(heap_take(sizeof(line_node)));
    // bottom is also null when top could not be had, so the one test below covers both failures.
    auto* bottom = top ? static_cast<line_node*>(heap_take(sizeof(line_node))) : nullptr;
    if (!bottom) {
        heap_give_back(top, sizeof(line_node));
        return no_memory;
    }
    top->up = nullptr;
    std::memcpy(top->text, "\n", 2);
    top->text[line_text_size - 1] = '\0';
    bottom->down = nullptr;
    top->down = bottom;
    bottom->up = top;
    store = {top, bottom, 0};
    reset_history();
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
    // Measured with the record already taken: exactly reserve bytes left is enough, one less is
    // not.
    if (node && heap_free_bytes() < reserve) {
        give_back_line_node(node);
        return nullptr;
    }
    return node;
}

line_node* new_line_node() {
    return take_line_node(edit_reserve);
}

void give_back_line_node(line_node* node) {
    heap_give_back(node, sizeof(line_node));
}

void link_below(line_node* node, line_node* above) {
    node->up = above;
    node->down = above->down;
    // The old lower neighbour is reached through above->down, so this must come before that link
    // is overwritten.
    above->down->up = node;
    above->down = node;
}

void unlink_node(line_node* node) {
    node->up->down = node->down;
    node->down->up = node->up;
}

void set_line_text(line_node* node, std::int16_t index, const char* text) {
    note_text_change(index, node->text, text);
    std::memcpy(node->text, text, std::strlen(text) + 1);
    // A short text does not reach the last byte, and a new record's fields are unset, so the NUL
    // is put there each time.
    node->text[line_text_size - 1] = '\0';
}

void add_line(line_node* node, line_node* above, std::int16_t index) {
    note_line_added(index, node->text);
    link_below(node, above);
    ++store.line_count;
}

void remove_line(line_node* node, std::int16_t index) {
    note_line_removed(index, node->text);
    unlink_node(node);
    --store.line_count;
}

namespace {

char fault_text[64];

const char* line_fault(int index, const char* what) {
    std::snprintf(fault_text, sizeof fault_text, "line %d: %s", index, what);
    return fault_text;
}

// The rule a line's text breaks, or nullptr.
const char* text_fault(const char* text) {
    // Tested first because it keeps strlen within the field.
    if (text[line_text_size - 1] != '\0') return "no NUL at index 79";
    const std::size_t length = std::strlen(text);
    // With NUL at index 79, at most 78 bytes stand before the '\n'.
    if (length == 0 || text[length - 1] != '\n') return "no '\\n' before its NUL";
    if (std::memchr(text, '\n', length - 1)) return "a '\\n' inside";
    return nullptr;
}

} // namespace

const char* line_store_fault() {
    if (!store.top_sentinel || store.top_sentinel->up) return "top sentinel broken";
    if (!store.bottom_sentinel || store.bottom_sentinel->down) return "bottom sentinel broken";
    bool current_seen =
        edit.current_line == -1 && store.line_count == 0 && edit.current_node == store.top_sentinel;
    int count = 0;
    for (line_node* n = store.top_sentinel->down; n != store.bottom_sentinel; n = n->down) {
        if (!n) return "the list ends before the bottom sentinel";
        // Also ends the walk when the links form a loop.
        if (count >= store.line_count) return "more lines than line_count";
        if (n->up->down != n || n->down->up != n) return line_fault(count, "links disagree");
        if (const char* what = text_fault(n->text)) return line_fault(count, what);
        if (count == edit.current_line) {
            if (n != edit.current_node) return "current_node is not line current_line";
            current_seen = true;
        }
        ++count;
    }
    // Only too few lines can get here; too many returned inside the loop.
    if (count != store.line_count) {
        std::snprintf(fault_text, sizeof fault_text, "line_count %d but %d lines", store.line_count,
                      count);
        return fault_text;
    }
    // For example current_line 5 in a store of 5 lines, whose last index is 4.
    if (!current_seen) return "current_line is not a line of the file";
    return nullptr;
}

#ifdef ZEB_CHECK_STORE
void check_line_store(const char* after) {
    if (const char* fault = line_store_fault()) {
        std::fprintf(stderr, "zeb: the line store is broken after %s: %s\n", after, fault);
        std::abort();
    }
}
#endif

} // namespace zeb
