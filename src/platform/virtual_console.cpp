// The tests' screen: a grid of CP932 bytes with a colour each.
#include "platform/virtual_console.h"

#include <algorithm>

namespace zeb {

virtual_console::virtual_console(int rows, int columns) {
    resize(rows, columns);
}

void virtual_console::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows_ * columns_), cell{});
    window_.set(1, 1, columns_, rows_, {rows_, columns_});
}

screen_size virtual_console::size() {
    return {rows_, columns_};
}

void virtual_console::set_window(int left, int top, int right, int bottom) {
    window_.set(left, top, right, bottom, {rows_, columns_});
}

void virtual_console::move_to(int column, int row) {
    window_.move(column, row);
}

void virtual_console::cursor(int& column, int& row) {
    column = window_.column;
    row = window_.row;
}

virtual_console::cell& virtual_console::at(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

const virtual_console::cell& virtual_console::at(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

void virtual_console::put_byte(char byte) {
    if (byte == '\n') {
        window_.column = 1;
        if (window_.row < window_.height()) ++window_.row;
        return;
    }
    if (byte == '\r') {
        window_.column = 1;
        return;
    }
    if (window_.column <= window_.width())
        at(window_.left + window_.column - 1, window_.top + window_.row - 1) = {byte, colour_};
    if (window_.column <= window_.width()) ++window_.column;
}

void virtual_console::write(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put_byte(bytes[i]);
}

void virtual_console::write_stream(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const bool text = streams_.take(bytes[i]);
        colour_ = streams_.colour(); // a colour lasts, as on a terminal
        if (text) put_byte(bytes[i]);
    }
}

void virtual_console::clear_window() {
    for (int r = window_.top; r <= window_.bottom; ++r)
        for (int c = window_.left; c <= window_.right; ++c) at(c, r) = cell{};
    window_.column = window_.row = 1;
    ++windows_cleared;
}

void virtual_console::clear_to_end_of_row() {
    for (int c = window_.left + window_.column - 1; c <= window_.right; ++c)
        at(c, window_.top + window_.row - 1) = cell{};
}

void virtual_console::insert_row() {
    int row = window_.top + window_.row - 1;
    for (int r = window_.bottom; r > row; --r)
        for (int c = window_.left; c <= window_.right; ++c) at(c, r) = at(c, r - 1);
    for (int c = window_.left; c <= window_.right; ++c) at(c, row) = cell{};
    ++rows_inserted;
}

void virtual_console::delete_row() {
    int row = window_.top + window_.row - 1;
    for (int r = row; r < window_.bottom; ++r)
        for (int c = window_.left; c <= window_.right; ++c) at(c, r) = at(c, r + 1);
    for (int c = window_.left; c <= window_.right; ++c) at(c, window_.bottom) = cell{};
    ++rows_deleted;
}

std::string virtual_console::row_bytes(int row) const {
    std::string bytes;
    for (int c = 1; c <= columns_; ++c) bytes += at(c, row).byte;
    return bytes;
}

std::string virtual_console::row_trimmed(int row) const {
    std::string bytes = row_bytes(row);
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
}

text_colour virtual_console::colour_at(int column, int row) const {
    return at(column, row).colour;
}

int virtual_console::cursor_column() const {
    return window_.left + window_.column - 1;
}
int virtual_console::cursor_row() const {
    return window_.top + window_.row - 1;
}

} // namespace zeb
