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

#include <cstdio>
#include <cstring>

namespace zeb {

void paint_line(std::int16_t row, std::int16_t column, const char* text) {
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
}

void repaint_window() {
    the_console().clear_window();
    const int top = edit.current_line - edit.window_row;
    if (top >= store.line_count || store.line_count == 0) return;
    line_node* node = find_line(static_cast<std::int16_t>(top));
    for (int r = 0; r < settings.text_rows && top + r < store.line_count; ++r) {
        paint_line(static_cast<std::int16_t>(r + 1), 0, node->text);
        node = node->down;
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
        paint_line(rows, 0, node->text);
        return;
    }
    for (int row = rows; row >= 1 && node->up; --row) {
        paint_line(static_cast<std::int16_t>(row), 0, node->text);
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
        paint_line(1, 0, node->text);
        return;
    }
    for (int row = 1; row <= rows && node->down; ++row) {
        paint_line(static_cast<std::int16_t>(row), 0, node->text);
        node = node->down;
    }
}

void update_window() {
    if (edit.window_row >= 0 && edit.window_row < settings.text_rows) {
        edit.screen_row = static_cast<std::int16_t>(edit.window_row + 1);
        paint_line(edit.screen_row, 0, edit.current_node->text);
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

void show_status() {
    console& screen = the_console();
    if (note[0] != '\0' && settings.text_rows > 0) {
        paint_line(1, 0, note);
        note[0] = '\0';
        note_shown = true;
    }
    const bool vi = std::strcmp(settings.mode_word, "VI") == 0;
    const char* format = vi ? "  ### zeb Vr%s FILE=%s X%d Y%d %s   %d TYPE=F1 ###"
                            : "  *** zeb Vr%s FILE=%s X%d Y%d %s %d TYPE=F1 ***";
    screen.move_to(1, 1);
    screen.printf(format, version_text, settings.file_name, edit.cursor_col, edit.current_line,
                  settings.mode_word, text_length(edit.current_node->text));
    screen.move_to(edit.cursor_col + 1, edit.screen_row + 1);
}

} // namespace zeb
