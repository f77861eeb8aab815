// The tests' screen: the cell grid, read back.
#include "platform/virtual_console.h"

namespace zeb {

virtual_console::virtual_console(int rows, int columns) : cell_grid(rows, columns) {}

void virtual_console::resize(int rows, int columns) {
    resize_grid(rows, columns);
    set_window(1, 1, columns_, rows_);
    // The base version is named outright, so a resize does not add to windows_cleared.
    cell_grid::clear_window();
}

void virtual_console::clear_window() {
    cell_grid::clear_window();
    ++windows_cleared;
}

void virtual_console::insert_row() {
    cell_grid::insert_row();
    ++rows_inserted;
}

void virtual_console::delete_row() {
    cell_grid::delete_row();
    ++rows_deleted;
}

std::string virtual_console::row_bytes(int row) const {
    std::string bytes;
    for (int c = 1; c <= columns_; ++c) bytes += at(c, row).byte;
    return bytes;
}

std::string virtual_console::row_trimmed(int row) const {
    std::string bytes = row_bytes(row);
    // For "AB" and two blanks the last non-blank is at 1, so erasing starts at 2; in a row of
    // blanks only, npos + 1 wraps to 0 and the whole string goes.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
}

text_colour virtual_console::colour_at(int column, int row) const {
    return at(column, row).colour;
}

int virtual_console::cursor_column() const {
    // Both terms count from 1, hence the - 1: left 11 and window column 3 give screen column 13.
    return window_.left + window_.column - 1;
}
int virtual_console::cursor_row() const {
    return window_.top + window_.row - 1;
}

} // namespace zeb
