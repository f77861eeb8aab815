// Plain byte search over the lines of the store.
#include "buffer/search.h"

#include "buffer/line_store.h"

#include <cstring>

namespace zeb {

const char* find_in_line(const char* s, const char* pat) {
    // Most lines lack the first byte altogether: one pass rejects them.
    if (!std::strchr(s, pat[0])) return nullptr;
    const std::size_t pat_length = std::strlen(pat);
    for (const char* at = s; *at != '\0'; ++at)
        if (std::strncmp(at, pat, pat_length) == 0) return at;
    return nullptr;
}

namespace {

// The match in the current line after the cursor, as a column, or -1.
std::int16_t match_after_cursor(const char* pat) {
    const char* text = edit.current_node->text;
    const int start = edit.cursor_col + 1;
    if (start >= static_cast<int>(std::strlen(text))) return -1; // on the '\n' or past it
    const char* found = find_in_line(text + start, pat);
    return found ? static_cast<std::int16_t>(found - text) : -1;
}

// Look at the whole lines met by following step (up or down) from the
// current line; the first one holding pat ends the search.
std::int16_t search_lines(const char* pat, line_node* line_node::*step, int direction) {
    std::int16_t index = edit.current_line;
    for (line_node* node = edit.current_node->*step; node && node->*step; node = node->*step) {
        index = static_cast<std::int16_t>(index + direction);
        if (const char* found = find_in_line(node->text, pat)) {
            edit.cursor_col = static_cast<std::int16_t>(found - node->text);
            return index;
        }
    }
    return -1;
}

std::int16_t search(const char* pat, line_node* line_node::*step, int direction) {
    if (pat[0] == '\0') return -1;
    const std::int16_t col = match_after_cursor(pat);
    if (col >= 0) {
        edit.cursor_col = col;
        return edit.current_line;
    }
    return search_lines(pat, step, direction);
}

} // namespace

std::int16_t search_forward(const char* pat) {
    return search(pat, &line_node::down, 1);
}

std::int16_t search_backward(const char* pat) {
    return search(pat, &line_node::up, -1);
}

} // namespace zeb
