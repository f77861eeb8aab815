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
    left_ = top_ = 1;
    right_ = columns_;
    bottom_ = rows_;
    column_ = row_ = 1;
}

screen_size virtual_console::size() {
    return {rows_, columns_};
}

void virtual_console::set_window(int left, int top, int right, int bottom) {
    left_ = std::clamp(left, 1, columns_);
    top_ = std::clamp(top, 1, rows_);
    right_ = std::clamp(right, left_, columns_);
    bottom_ = std::clamp(bottom, top_, rows_);
    column_ = row_ = 1;
}

void virtual_console::move_to(int column, int row) {
    column_ = std::clamp(column, 1, right_ - left_ + 1);
    row_ = std::clamp(row, 1, bottom_ - top_ + 1);
}

void virtual_console::cursor(int& column, int& row) {
    column = column_;
    row = row_;
}

virtual_console::cell& virtual_console::at(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

const virtual_console::cell& virtual_console::at(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

void virtual_console::put_byte(char byte) {
    if (byte == '\n') {
        column_ = 1;
        if (row_ < bottom_ - top_ + 1) ++row_;
        return;
    }
    if (byte == '\r') {
        column_ = 1;
        return;
    }
    if (column_ <= right_ - left_ + 1) at(left_ + column_ - 1, top_ + row_ - 1) = {byte, colour_};
    if (column_ <= right_ - left_ + 1) ++column_;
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
    for (int r = top_; r <= bottom_; ++r)
        for (int c = left_; c <= right_; ++c) at(c, r) = cell{};
    column_ = row_ = 1;
    ++windows_cleared;
}

void virtual_console::clear_to_end_of_row() {
    for (int c = left_ + column_ - 1; c <= right_; ++c) at(c, top_ + row_ - 1) = cell{};
}

void virtual_console::insert_row() {
    int row = top_ + row_ - 1;
    for (int r = bottom_; r > row; --r)
        for (int c = left_; c <= right_; ++c) at(c, r) = at(c, r - 1);
    for (int c = left_; c <= right_; ++c) at(c, row) = cell{};
    ++rows_inserted;
}

void virtual_console::delete_row() {
    int row = top_ + row_ - 1;
    for (int r = row; r < bottom_; ++r)
        for (int c = left_; c <= right_; ++c) at(c, r) = at(c, r + 1);
    for (int c = left_; c <= right_; ++c) at(c, bottom_) = cell{};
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
    return left_ + column_ - 1;
}
int virtual_console::cursor_row() const {
    return top_ + row_ - 1;
}

} // namespace zeb
