// Plain byte search over the lines of the store, at character starts.
#include "buffer/search.h"

#include "buffer/line_store.h"
#include "platform/sjis_bytes.h"

#include <cstring>

namespace zeb {

namespace {

// The bytes of the character that starts at pos: two for a first byte with
// a byte after it before the line end, else one (a first byte alone before
// the '\n' is a character of its own, as the cursor sees it).
int character_length(const char* text, int pos) {
    const char next = text[pos + 1];
    return is_lead_byte(static_cast<unsigned char>(text[pos])) && next != '\n' && next != '\0' ? 2
                                                                                               : 1;
}

// The first character start at column from or after it where pat begins,
// or -1. Columns are counted from the line's first byte, the one place
// known to start a character.
int match_from(const char* text, int from, const char* pat) {
    // Most lines lack the first byte altogether: one pass rejects them.
    if (!std::strchr(text + from, pat[0])) return -1;
    const std::size_t pat_length = std::strlen(pat);
    for (int at = 0; text[at] != '\0'; at += character_length(text, at))
        if (at >= from && std::strncmp(text + at, pat, pat_length) == 0) return at;
    return -1;
}

} // namespace

const char* find_in_line(const char* s, const char* pat) {
    const int at = match_from(s, 0, pat);
    return at >= 0 ? s + at : nullptr;
}

namespace {

// The match in the current line after the cursor, as a column, or -1.
std::int16_t match_after_cursor(const char* pat) {
    const char* text = edit.current_node->text;
    const int start = edit.cursor_col + 1;
    if (start >= static_cast<int>(std::strlen(text))) return -1; // on the '\n' or past it
    return static_cast<std::int16_t>(match_from(text, start, pat));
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
