// Painting the text area and the status line through the console. This file
// knows the screen layout; it knows nothing of editing.
//
//   screen row 1                  status line
//   rows 2 .. text_rows + 1       one line of the file per row
//   last row                      kept blank; scrolls move it in and out
#include "screen/window.h"

#include "buffer/line_store.h"
#include "platform/console.h"
#include "settings/editor_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zeb {

namespace {

// The line that each text row (by window row) was last painted with by a
// repaint or a scroll; nullptr where none is known. A repaint after lines
// came or went moves the rows that still show the right lines with the
// console's insert and delete row, so that only the rows new to the text area
// are painted anew. What else drew over the text area since (a prompt, a
// panel) does no harm: every row is painted afterwards all the same.
std::vector<const line_node*> painted_lines;
// The length of the text each of those rows was last painted with (its
// '\n' included), as far as known: a line split where it is shown is told by
// it.
std::vector<int> painted_lengths;

// Window row row shows a text of length bytes now.
void note_painted_length(int row, int length) {
    if (row >= 0 && row < static_cast<int>(painted_lengths.size()))
        painted_lengths[static_cast<std::size_t>(row)] = length;
}

// The row above first showed one line that is now split in two there: the
// same line stays on that row, the line wanted at first comes right after
// it, and the two are as long as the one shown. When the head is the shorter
// part the rows move from the split row down, so that the tail is what the
// row showed, moved left by the head's width (one console operation), and
// only the head is painted anew.
bool split_shorter_above(const std::vector<const line_node*>& wanted, int first) {
    if (first < 1 || painted_lengths.size() != wanted.size()) return false;
    const line_node* head = wanted[static_cast<std::size_t>(first - 1)];
    const line_node* tail = wanted[static_cast<std::size_t>(first)];
    if (head == nullptr || head != painted_lines[static_cast<std::size_t>(first - 1)] ||
        head->down != tail)
        return false;
    const int head_length = static_cast<int>(std::strlen(head->text)) - 1; // without its '\n'
    const int tail_length = static_cast<int>(std::strlen(tail->text));
    return head_length < tail_length &&
           painted_lengths[static_cast<std::size_t>(first - 1)] == head_length + tail_length;
}

// The rows of the text area from window row first on move down (shift > 0)
// or up by shift rows; the rows that come in are blank. Rows moving up take
// the blank last row along, as a scroll by one row does.
void move_text_rows(int first, int shift) {
    console& screen = the_console();
    const int bottom = shift > 0 ? settings.text_rows + 1 : settings.screen_height;
    screen.set_window(1, 2, settings.screen_width, bottom);
    screen.move_to(1, first + 1);
    for (int i = std::abs(shift); i > 0; --i) shift > 0 ? screen.insert_row() : screen.delete_row();
    screen.set_window(1, 1, settings.screen_width, settings.screen_height);
}

// Rows of wanted that show a line the text area has shifted by shift rows
// from the first row that differs, first.
int rows_kept(const std::vector<const line_node*>& wanted, int first, int shift) {
    int kept = 0;
    const int rows = static_cast<int>(wanted.size());
    for (int r = std::max(first, first + shift); r < rows && r - shift < rows; ++r)
        kept += wanted[static_cast<std::size_t>(r)] != nullptr &&
                wanted[static_cast<std::size_t>(r)] ==
                    painted_lines[static_cast<std::size_t>(r - shift)];
    return kept;
}

// Before a repaint that shows the lines wanted: the rows that show lines
// still wanted, only higher or lower, move there (lines were deleted or
// inserted at the first row that differs, or the text area moved by a few
// lines).
void move_rows_still_shown(const std::vector<const line_node*>& wanted) {
    const int rows = static_cast<int>(wanted.size());
    if (static_cast<int>(painted_lines.size()) != rows) return;
    int first = 0;
    while (first < rows && wanted[static_cast<std::size_t>(first)] ==
                               painted_lines[static_cast<std::size_t>(first)])
        ++first;
    if (first == rows || wanted[static_cast<std::size_t>(first)] == nullptr) return;
    // Lines deleted at first: the line wanted there is shown lower down.
    int up = 0, down = 0;
    for (int r = first + 1; r < rows && up == 0; ++r)
        if (painted_lines[static_cast<std::size_t>(r)] == wanted[static_cast<std::size_t>(first)])
            up = first - r;
    // Lines inserted at first: the line shown there is wanted lower down.
    for (int r = first + 1; r < rows && down == 0; ++r)
        if (wanted[static_cast<std::size_t>(r)] == painted_lines[static_cast<std::size_t>(first)])
            down = r - first;
    const int kept_up = up ? rows_kept(wanted, first, up) : 0;
    const int kept_down = down ? rows_kept(wanted, first, down) : 0;
    if (kept_up == 0 && kept_down == 0) return;
    if (kept_up < kept_down && down == 1 && split_shorter_above(wanted, first)) --first;
    move_text_rows(first, kept_up >= kept_down ? up : down);
}

} // namespace

int paint_line(std::int16_t row, std::int16_t column, const char* text) {
    console& screen = the_console();
    const int length = static_cast<int>(std::strlen(text));
    screen.move_to(column + 1, row + 1);
    screen.write(text, static_cast<std::size_t>(length));
    screen.move_to(column + length, row + 1);
    // A text cut at the window's right edge fills the row to it: clearing
    // from the edge would erase the second byte of a pair that ends there.
    int at, at_row;
    screen.cursor(at, at_row);
    if (at == column + length) screen.clear_to_end_of_row();
    return length;
}

void repaint_window() {
    const int top = edit.current_line - edit.window_row;
    std::vector<const line_node*> wanted(
        static_cast<std::size_t>(std::max<int>(settings.text_rows, 0)));
    if (top < store.line_count && store.line_count > 0) {
        const line_node* node = find_line(static_cast<std::int16_t>(top));
        for (int r = 0; r < settings.text_rows && top + r < store.line_count; ++r) {
            wanted[static_cast<std::size_t>(r)] = node;
            node = node->down;
        }
    }
    move_rows_still_shown(wanted);
    the_console().clear_window();
    painted_lengths.assign(wanted.size(), 0);
    for (int r = 0; r < settings.text_rows && wanted[static_cast<std::size_t>(r)]; ++r) {
        painted_lengths[static_cast<std::size_t>(r)] = paint_line(
            static_cast<std::int16_t>(r + 1), 0, wanted[static_cast<std::size_t>(r)]->text);
    }
    painted_lines.swap(wanted);
}

// Window row now shows node, painted with length bytes, after the rows moved
// by shift (a scroll of the text area by one row).
static void painted(int row, const line_node* node, int length, int shift) {
    const auto rows = static_cast<std::size_t>(std::max<int>(settings.text_rows, 0));
    if (painted_lines.size() != rows) painted_lines.assign(rows, nullptr);
    if (painted_lengths.size() != rows) painted_lengths.assign(rows, 0);
    if (painted_lines.empty()) return;
    if (shift < 0) {
        std::rotate(painted_lines.begin(), painted_lines.begin() + 1, painted_lines.end());
        std::rotate(painted_lengths.begin(), painted_lengths.begin() + 1, painted_lengths.end());
    }
    if (shift > 0) {
        std::rotate(painted_lines.begin(), painted_lines.end() - 1, painted_lines.end());
        std::rotate(painted_lengths.begin(), painted_lengths.end() - 1, painted_lengths.end());
    }
    if (row >= 0 && row < settings.text_rows) {
        painted_lines[static_cast<std::size_t>(row)] = node;
        note_painted_length(row, length);
    }
}

// The current line's window row has run past the bottom: it becomes the
// bottom row, scrolled there by one row or with every row above repainted.
static void settle_below() {
    const std::int16_t rows = settings.text_rows;
    const bool one_row = edit.window_row == rows;
    edit.window_row = static_cast<std::int16_t>(rows - 1);
    edit.screen_row = rows;
    line_node* node = edit.current_node;
    if (one_row) {
        the_console().move_to(1, 2);
        the_console().delete_row();
        painted(rows - 1, node, paint_line(rows, 0, node->text), -1);
        return;
    }
    for (int row = rows; row >= 1 && node->up; --row) {
        painted(row - 1, node, paint_line(static_cast<std::int16_t>(row), 0, node->text), 0);
        node = node->up;
    }
}

// The current line's window row has run above the top: it becomes the top
// row, scrolled there by one row or with every row below repainted.
static void settle_above() {
    const std::int16_t rows = settings.text_rows;
    const bool one_row = edit.window_row == -1;
    edit.window_row = 0;
    edit.screen_row = 1;
    line_node* node = edit.current_node;
    console& screen = the_console();
    if (one_row) {
        screen.move_to(1, rows + 1);
        screen.clear_to_end_of_row();
        screen.move_to(1, 2);
        screen.insert_row();
        painted(0, node, paint_line(1, 0, node->text), 1);
        return;
    }
    for (int row = 1; row <= rows && node->down; ++row) {
        painted(row - 1, node, paint_line(static_cast<std::int16_t>(row), 0, node->text), 0);
        node = node->down;
    }
}

void update_window() {
    if (edit.window_row >= 0 && edit.window_row < settings.text_rows) {
        edit.screen_row = static_cast<std::int16_t>(edit.window_row + 1);
        const int length = paint_line(edit.screen_row, 0, edit.current_node->text);
        if (painted_lines.size() > static_cast<std::size_t>(edit.window_row) &&
            painted_lines[static_cast<std::size_t>(edit.window_row)] == edit.current_node)
            note_painted_length(edit.window_row, length);
    } else if (edit.window_row >= settings.text_rows) {
        settle_below();
    } else {
        settle_above();
    }
}

namespace {
char note[128];          // the note to show, "" for none
bool note_shown = false; // it covers the top text row now
} // namespace

void leave_note(const char* text) {
    // paint_line keeps the last byte's column for a reply: a space is given.
    std::snprintf(note, sizeof note, "%s ", text);
}

void take_down_note() {
    if (!note_shown) return;
    note_shown = false;
    const int top = edit.current_line - edit.window_row;
    if (top >= 0 && top < store.line_count) {
        paint_line(1, 0, find_line(static_cast<std::int16_t>(top))->text);
    } else {
        the_console().move_to(1, 2);
        the_console().clear_to_end_of_row();
    }
}

// The status line's text, formatted again only when a value in it changed;
// the console keeps the cells that it writes over with the same bytes, so
// only the ones that changed are sent.
namespace {

struct status_line {
    char text[160];
    std::size_t length = 0;
    std::size_t values_at = 0; // where X's number begins
    // What the text was formatted from.
    std::int16_t x = -1, y = -1, line_length = -1;
    char file_name[sizeof settings.file_name] = {};
    char mode_word[sizeof settings.mode_word] = {};
};
status_line status;

void append(char*& out, const char* text) {
    while (*text) *out++ = *text++;
}

void append_number(char*& out, int n) {
    char digits[8];
    char* first = digits + sizeof digits;
    const bool negative = n < 0;
    unsigned value = negative ? 0U - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do *--first = static_cast<char>('0' + value % 10);
    while ((value /= 10) > 0);
    if (negative) *out++ = '-';
    while (first < digits + sizeof digits) *out++ = *first++;
}

// "  *** zeb Vr%s FILE=%s X%d Y%d %s %d TYPE=F1 ***", or in VI mode
// "  ### zeb Vr%s FILE=%s X%d Y%d %s   %d TYPE=F1 ###".
// The text up to X's number is formatted again only when the name or the
// mode changed.
void format_status(std::int16_t line_length, bool from_start) {
    const bool vi = std::strcmp(settings.mode_word, "VI") == 0;
    char* out = status.text;
    if (from_start) {
        append(out, vi ? "  ### zeb Vr" : "  *** zeb Vr");
        append(out, version_text);
        append(out, " FILE=");
        append(out, settings.file_name);
        append(out, " X");
        status.values_at = static_cast<std::size_t>(out - status.text);
    }
    out = status.text + status.values_at;
    append_number(out, edit.cursor_col);
    append(out, " Y");
    append_number(out, edit.current_line);
    append(out, " ");
    append(out, settings.mode_word);
    append(out, vi ? "   " : " ");
    append_number(out, line_length);
    append(out, vi ? " TYPE=F1 ###" : " TYPE=F1 ***");
    status.length = static_cast<std::size_t>(out - status.text);
    status.x = edit.cursor_col;
    status.y = edit.current_line;
    status.line_length = line_length;
    std::memcpy(status.file_name, settings.file_name, sizeof status.file_name);
    std::memcpy(status.mode_word, settings.mode_word, sizeof status.mode_word);
}

} // namespace

void show_status() {
    console& screen = the_console();
    if (note[0] != '\0' && settings.text_rows > 0) {
        paint_line(1, 0, note);
        note[0] = '\0';
        note_shown = true;
    }
    const std::int16_t line_length = text_length(edit.current_node->text);
    const bool named_alike =
        std::strncmp(status.file_name, settings.file_name, sizeof status.file_name) == 0 &&
        std::strncmp(status.mode_word, settings.mode_word, sizeof status.mode_word) == 0;
    if (!named_alike || status.x != edit.cursor_col || status.y != edit.current_line ||
        status.line_length != line_length)
        format_status(line_length, !named_alike || status.values_at == 0);
    screen.move_to(1, 1);
    screen.write(status.text, status.length);
    screen.move_to(edit.cursor_col + 1, edit.screen_row + 1);
}

} // namespace zeb
