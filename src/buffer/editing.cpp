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

// The joined text does not fit: the current line takes what fits, and the
// next line keeps exactly the bytes that did not reach it. old is the
// current line without its '\n'.
//
//   before:  cur "AAAA...A"       next "BBBB...BBBBBB\n"
//   after:   cur "AAAA...ABBB\n"  next "BBBBBB\n"       (no byte twice, none lost)
//
// Only when those bytes would not fit into one line either (a full next line
// behind a lone first byte that the cut moved down) does nothing change.
void join_in_part(const char* old) {
    line_node* next = edit.current_node->down;
    char joined[join_work_size];
    std::snprintf(joined, sizeof joined, "%s%s", old, next->text);
    char cut[line_text_size];
    std::strcpy(cut, old);
    join_text(cut, next->text);
    const char* rest = joined + std::strlen(cut) - 1;
    if (std::strlen(rest) > full_line_length) return;
    char rest_text[line_text_size];
    std::memcpy(rest_text, rest, std::strlen(rest) + 1);
    set_line_text(edit.current_node, edit.current_line, cut);
    set_line_text(next, static_cast<std::int16_t>(edit.current_line + 1), rest_text);
}

// Join the next line onto the current one at its '\n' (cursor_col). When
// the joined text fits whole, the next line leaves the store for the delete
// ring; its group is opened first, so that without memory nothing changes.
// Returns 0, or no_memory.
int join_next_line() {
    char joined[line_text_size];
    std::memcpy(joined, edit.current_node->text, line_text_size);
    joined[edit.cursor_col] = '\0';
    const char* next = edit.current_node->down->text;
    if (edit.cursor_col + std::strlen(next) > full_line_length) {
        join_in_part(joined);
        return 0;
    }
    line_group group;
    if (!open_group(group)) return no_memory;
    join_text(joined, next);
    set_line_text(edit.current_node, edit.current_line, joined);
    move_down_one_line();
    if (delete_lines_into(group, 1) == 0) move_up_one_line(); // else already on the joined line
    return 0;
}

// One step of delete_chars: 1 when it met a line end, 0 when it deleted a
// character, no_memory when a join found none.
int delete_one() {
    edit.cursor_col = std::min(edit.cursor_col, current_line_end());
    char text[line_text_size];
    std::memcpy(text, edit.current_node->text, line_text_size);
    if (text[edit.cursor_col] == '\n') {
        if (edit.current_line < store.line_count - 1 && join_next_line() == no_memory)
            return no_memory;
        return 1;
    }
    const int kind = char_kind(text, edit.cursor_col);
    if (kind == second_byte) --edit.cursor_col;
    const bool pair = kind != single_byte && text[edit.cursor_col + 1] != '\n';
    remove_bytes(text, edit.cursor_col, pair ? 2 : 1);
    set_line_text(edit.current_node, edit.current_line, text);
    return 0;
}

} // namespace

int cut_to_line(char* text) {
    end_text_at(text, cut_length);
    if (char_kind(text, cut_length - 1) == first_byte) {
        end_text_at(text, cut_length - 1);
        return cut_length - 1;
    }
    return cut_length;
}

int line_room() {
    return max_line_bytes - current_line_end();
}

// A line of fewer than 78 bytes takes b where the cursor is:
//   "abc\n" + x at 1  ->  "axbc\n"
// A full line takes nothing, so that none of its bytes is lost.
int insert_char(char b) {
    if (line_room() <= 0) return line_full;
    char text[line_text_size];
    std::memcpy(text, edit.current_node->text, line_text_size);
    const int col = std::min(edit.cursor_col, current_line_end());
    std::memmove(text + col + 1, text + col, max_line_bytes - col);
    text[col] = b;
    set_line_text(edit.current_node, edit.current_line, text);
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
    const int kept = cut_to_line(work);
    std::memcpy(dst, work, kept + 2);
    return 1;
}

int split_line() {
    if (store.line_count >= max_store_lines) return store_full;
    line_node* node = new_line_node();
    if (!node) return no_memory;
    line_node* cur = edit.current_node;
    edit.cursor_col = std::min(edit.cursor_col, current_line_end());
    std::strcpy(node->text, cur->text + edit.cursor_col);
    node->text[line_text_size - 1] = '\0';
    char head[line_text_size];
    std::memcpy(head, cur->text, edit.cursor_col);
    end_text_at(head, edit.cursor_col);
    set_line_text(cur, edit.current_line, head);
    add_line(node, cur, static_cast<std::int16_t>(edit.current_line + 1));
    edit.current_node = node;
    edit.cursor_col = 0;
    ++edit.current_line;
    ++edit.window_row;
    ++edit.screen_row;
    return 0;
}

} // namespace zeb
