// Inserting, deleting, joining and splitting, in place in the line store.
#include "buffer/editing.h"

#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "buffer/sjis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zeb {

namespace {

constexpr int cut_length = max_line_bytes; // where an over-long text is cut
constexpr int join_work_size = 2 * line_text_size;

// End a text after length bytes: '\n' at length, NUL after it.
void end_text_at(char* text, int length) {
    text[length] = '\n';
    text[length + 1] = '\0';
}

// Cut a text that is too long after 78 bytes, or after 77 when the 78th
// would be the first byte of a double-byte character. Returns the bytes kept.
int cut_over_long(char* text) {
    end_text_at(text, cut_length);
    if (char_kind(text, cut_length - 1) == first_byte) {
        end_text_at(text, cut_length - 1);
        return cut_length - 1;
    }
    return cut_length;
}

std::int16_t line_end() {
    return static_cast<std::int16_t>(text_length(edit.current_node->text) - 1);
}

// Remove n bytes at col; the rest of the string, NUL included, moves down.
void remove_bytes(char* text, int col, int n) {
    std::memmove(text + col, text + col + n, std::strlen(text + col + n) + 1);
}

void move_down_one_line() {
    ++edit.current_line;
    ++edit.window_row;
    ++edit.screen_row;
    edit.current_node = edit.current_node->down;
}

void move_up_one_line() {
    --edit.current_line;
    --edit.window_row;
    --edit.screen_row;
    edit.current_node = edit.current_node->up;
}

// The joined text did not fit: the next line keeps exactly the bytes that did
// not reach the current line. old is the current line as it was before the
// join, without its '\n'.
//
//   before:  cur "AAAA...A"       next "BBBB...BBBBBB\n"
//   after:   cur "AAAA...ABBB\n"  next "BBBBBB\n"       (no byte twice, none lost)
//
// Only when those bytes would not fit into one line either (a full next line
// behind a lone first byte that the cut moved down) does the current line get
// its old text back, leaving both lines as they were.
void keep_rest_in_next_line(const char* old) {
    char joined[join_work_size];
    char* next = edit.current_node->down->text;
    std::snprintf(joined, sizeof joined, "%s%s", old, next);
    const char* rest = joined + line_end();
    if (std::strlen(rest) > full_line_length) {
        const int old_length = static_cast<int>(std::strlen(old));
        std::memcpy(edit.current_node->text, old, old_length);
        end_text_at(edit.current_node->text, old_length);
        return;
    }
    std::memmove(next, rest, std::strlen(rest) + 1);
}

// Join the next line onto the current one at its '\n' (cursor_col). When
// the joined text fits whole, the next line leaves the store for the delete
// ring; its group is opened first, so that without memory nothing changes.
// Returns 0, or no_memory.
int join_next_line() {
    char* cur = edit.current_node->text;
    const char* next = edit.current_node->down->text;
    if (edit.cursor_col + std::strlen(next) > full_line_length) {
        char old[line_text_size];
        std::memcpy(old, cur, line_text_size);
        old[edit.cursor_col] = '\0';
        cur[edit.cursor_col] = '\0';
        join_text(cur, next);
        keep_rest_in_next_line(old);
        text_changed = true;
        return 0;
    }
    line_group group;
    if (!open_group(group)) return no_memory;
    cur[edit.cursor_col] = '\0';
    join_text(cur, next);
    move_down_one_line();
    if (delete_lines_into(group, 1) == 0) move_up_one_line(); // else already on the joined line
    return 0;
}

// One step of delete_chars: 1 when it met a line end, 0 when it deleted a
// character, no_memory when a join found none.
int delete_one() {
    char* text = edit.current_node->text;
    if (edit.cursor_col > line_end()) edit.cursor_col = line_end();
    if (text[edit.cursor_col] == '\n') {
        if (edit.current_line < store.line_count - 1 && join_next_line() == no_memory)
            return no_memory;
        return 1;
    }
    const int kind = char_kind(text, edit.cursor_col);
    if (kind == second_byte) --edit.cursor_col;
    const bool pair = kind != single_byte && text[edit.cursor_col + 1] != '\n';
    remove_bytes(text, edit.cursor_col, pair ? 2 : 1);
    text_changed = true;
    return 0;
}

} // namespace

int line_room() {
    return max_line_bytes - line_end();
}

// A line of fewer than 78 bytes takes b where the cursor is:
//   "abc\n" + x at 1  ->  "axbc\n"
// A full line takes nothing, so that none of its bytes is lost.
int insert_char(char b) {
    if (line_room() <= 0) return line_full;
    text_changed = true;
    char* text = edit.current_node->text;
    const int col = edit.cursor_col < line_end() ? edit.cursor_col : line_end();
    std::memmove(text + col + 1, text + col, max_line_bytes - col);
    text[col] = b;
    return 0;
}

int delete_chars(std::int16_t count) {
    int met_line_end = 0;
    for (; count > 0; --count) {
        const int step = delete_one();
        if (step == no_memory) return no_memory;
        if (step == 1) met_line_end = 1;
    }
    return met_line_end;
}

int join_text(char* dst, const char* src) {
    const std::size_t dst_length = std::strlen(dst), src_length = std::strlen(src);
    if (dst_length + src_length <= full_line_length) {
        std::memcpy(dst + dst_length, src, src_length + 1);
        return 0;
    }
    // dst followed by src, cut to the work area (two line texts hold both).
    char work[join_work_size];
    const std::size_t first = std::min(dst_length, sizeof work - 1);
    const std::size_t second = std::min(src_length, sizeof work - 1 - first);
    std::memcpy(work, dst, first);
    std::memcpy(work + first, src, second);
    work[first + second] = '\0';
    const int kept = cut_over_long(work);
    std::memcpy(dst, work, kept + 2);
    return 1;
}

int split_line() {
    if (store.line_count >= max_store_lines) return store_full;
    line_node* node = new_line_node();
    if (!node) return no_memory;
    line_node* cur = edit.current_node;
    if (edit.cursor_col > line_end()) edit.cursor_col = line_end();
    link_below(node, cur);
    std::strcpy(node->text, cur->text + edit.cursor_col);
    node->text[line_text_size - 1] = '\0';
    end_text_at(cur->text, edit.cursor_col);
    edit.current_node = node;
    edit.cursor_col = 0;
    ++edit.current_line;
    ++edit.window_row;
    ++edit.screen_row;
    ++store.line_count;
    text_changed = true;
    return 0;
}

} // namespace zeb
