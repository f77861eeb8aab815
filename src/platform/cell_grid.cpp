// The program's drawing: cells, the window, the pairing of double-byte
// characters, and the marks of what changed.
#include "platform/cell_grid.h"

#include "platform/cp932_table.h"

#include <algorithm>

namespace zeb {

cell_grid::cell_grid(int rows, int columns) : rows_(0), columns_(0) {
    resize_grid(rows, columns);
}

void cell_grid::resize_grid(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    std::vector<cell> cells(static_cast<std::size_t>(rows * columns));
    for (int r = 1; r <= std::min(rows, rows_); ++r)
        for (int c = 1; c <= std::min(columns, columns_); ++c)
            cells[static_cast<std::size_t>((r - 1) * columns + c - 1)] = at(c, r);
    bool cut = columns < columns_;
    cells_.swap(cells);
    cell_rows_.resize(static_cast<std::size_t>(rows + 1));
    for (int r = 1; r <= rows; ++r) cell_rows_[static_cast<std::size_t>(r)] = r - 1;
    int old_columns = columns_, old_rows = rows_;
    rows_ = rows;
    columns_ = columns;
    dirty_.assign(static_cast<std::size_t>(rows_ + 1), column_span{});
    unknown_.assign(static_cast<std::size_t>(rows_ + 1), 1);
    if (cut && old_columns > 0)
        for (int r = 1; r <= rows_; ++r) unpair(columns_, r);
    // A window of the whole screen stays so; a smaller one (a prompt's) and
    // the cursor in it stay where they fit, so that a reply goes on being
    // echoed where it began.
    bool whole = old_columns == 0 || (window_.left == 1 && window_.top == 1 &&
                                      window_.right == old_columns && window_.bottom == old_rows);
    const text_window old = window_;
    if (whole)
        window_.set(1, 1, columns_, rows_, {rows_, columns_});
    else
        window_.set(old.left, old.top, old.right, old.bottom, {rows_, columns_});
    window_.move(old.column, old.row);
    last_column_ = last_row_ = 0;
    mark_all_unknown();
}

void cell_grid::mark_all_unknown() {
    set_all_unknown();
    dirty_.assign(static_cast<std::size_t>(rows_ + 1), column_span{});
    for (int r = 1; r <= rows_; ++r) mark(r, 1, columns_);
}

void cell_grid::set_all_unknown() {
    std::fill(unknown_.begin(), unknown_.end(), 1);
}

void cell_grid::forget_drawing(int row) {
    dirty_[static_cast<std::size_t>(row)] = column_span{};
    unknown_[static_cast<std::size_t>(row)] = 0;
}

void cell_grid::mark(int row, int first, int last) {
    drawn_on_ = true;
    column_span& span = dirty_[static_cast<std::size_t>(row)];
    span.first = std::min(span.first, std::max(first, 1));
    span.last = std::max(span.last, std::min(last, columns_));
}

// Before the cell at column, row changes: the other half of a pair that it
// belongs to becomes a byte of its own.
void cell_grid::unpair(int column, int row) {
    cell& here = cell_at(column, row);
    if (here.role != single) mark(row, column - 1, column + 1);
    if (here.role == lead && column < columns_) cell_at(column + 1, row).role = single;
    if (here.role == trail && column > 1) cell_at(column - 1, row).role = single;
    here.role = single;
}

void cell_grid::blank(int column, int row) {
    unpair(column, row);
    cell& here = cell_at(column, row);
    const bool known = !unknown(row); // else the whole row is drawn
    if (here == cell{} && known) return;
    here = cell{};
    mark(row, known ? column : 1, known ? column : columns_);
}

void cell_grid::set_window(int left, int top, int right, int bottom) {
    window_.set(left, top, right, bottom, {rows_, columns_});
    last_column_ = last_row_ = 0;
}

void cell_grid::move_to(int column, int row) {
    window_.move(column, row);
}

void cell_grid::cursor(int& column, int& row) {
    column = window_.column;
    row = window_.row;
}

// Any byte written right after a lead byte, next to it, makes a pair with it,
// as the cursor steps over the two as one character; a pair whose second
// byte cannot be a trail byte shows as one character without a glyph. A
// pair is never made from bytes written at different times.
void cell_grid::put_byte(char byte) {
    if (byte == '\n' || byte == '\r') {
        window_.column = 1;
        if (byte == '\n' && window_.row < window_.height()) ++window_.row;
        last_column_ = last_row_ = 0;
        return;
    }
    put_run(&byte, 1);
}

// Bytes without a line end, from the cursor on along its row, up to the
// window's edge; the ones beyond it are cut.
void cell_grid::put_run(const char* bytes, int count) {
    const int room = window_.width() - window_.column + 1;
    count = std::min(count, room);
    if (count <= 0) return;
    const int row = window_.top + window_.row - 1;
    int column = window_.left + window_.column - 1;
    // What the terminal shows of a row after a shell is not known: drawing
    // on it draws the whole row, even with the bytes it held before.
    if (unknown(row)) mark(row, 1, columns_);
    cell* here = &cell_at(column, row);
    for (int i = 0; i < count; ++i, ++column, ++here) {
        if (here->role != single) unpair(column, row);
        const cell old = *here;
        *here = {bytes[i], colour_, single};
        if (last_row_ == row && last_column_ == column - 1 && column > window_.left) {
            cell& before = here[-1];
            if (before.role == single && is_lead_byte(static_cast<unsigned char>(before.byte))) {
                before.role = lead;
                here->role = trail;
                mark(row, column - 1, column);
            }
        }
        if (!(old == *here)) mark(row, column, column);
        last_column_ = column;
        last_row_ = row;
    }
    window_.column += count;
}

void cell_grid::write(const char* bytes, std::size_t count) {
    const char* end = bytes + count;
    while (bytes < end) {
        const char* line_end = bytes;
        while (line_end < end && *line_end != '\n' && *line_end != '\r') ++line_end;
        put_run(bytes, static_cast<int>(std::min<std::ptrdiff_t>(line_end - bytes, columns_)));
        if (line_end < end) put_byte(*line_end++);
        bytes = line_end;
    }
}

void cell_grid::write_stream(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const bool text = streams_.take(bytes[i]);
        colour_ = streams_.colour(); // a colour lasts, as on a terminal
        if (text) put_byte(bytes[i]);
    }
}

void cell_grid::clear_window() {
    for (int r = window_.top; r <= window_.bottom; ++r) {
        for (int c = window_.left; c <= window_.right; ++c) blank(c, r);
    }
    window_.column = window_.row = 1;
    last_column_ = last_row_ = 0;
}

void cell_grid::clear_to_end_of_row() {
    int row = window_.top + window_.row - 1;
    for (int c = window_.left + window_.column - 1; c <= window_.right; ++c) blank(c, row);
    last_column_ = last_row_ = 0;
}

// Rows of the window from the cursor row down move by one. When the window
// is as wide as the screen whole rows move, and the console behind follows
// (a terminal scrolls them too); otherwise each row's cells in the window
// move, and the rows count as drawn on.
void cell_grid::move_rows(bool insert) {
    const int row = window_.top + window_.row - 1, bottom = window_.bottom;
    for (int r = row; r <= bottom; ++r) {
        // Only a pair cut by the window's edge comes apart: its other half
        // stays behind.
        if (at(window_.left, r).role == trail) unpair(window_.left, r);
        if (at(window_.right, r).role == lead) unpair(window_.right, r);
    }
    last_column_ = last_row_ = 0;
    if (window_.left != 1 || window_.right != columns_) {
        const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
        auto cells_of = [&](int r) { return &cell_at(window_.left, r); };
        if (insert) {
            for (int r = bottom; r > row; --r) std::copy_n(cells_of(r - 1), width, cells_of(r));
            std::fill_n(cells_of(row), width, cell{});
        } else {
            for (int r = row; r < bottom; ++r) std::copy_n(cells_of(r + 1), width, cells_of(r));
            std::fill_n(cells_of(bottom), width, cell{});
        }
        for (int r = row; r <= bottom; ++r) mark(r, window_.left, window_.right);
        return;
    }

    // Whole rows move, and what is still to be drawn on each row moves with
    // it; the row that comes in is blank, known, with nothing to draw.
    move_grid_rows(cells_, cell_rows_, columns_, cell{}, row, bottom, insert ? -1 : 1);
    auto first = dirty_.begin() + row, last = dirty_.begin() + bottom + 1;
    std::rotate(first, insert ? last - 1 : first + 1, last);
    dirty_[static_cast<std::size_t>(insert ? row : bottom)] = column_span{};
    auto first_unknown = unknown_.begin() + row, last_unknown = unknown_.begin() + bottom + 1;
    std::rotate(first_unknown, insert ? last_unknown - 1 : first_unknown + 1, last_unknown);
    unknown_[static_cast<std::size_t>(insert ? row : bottom)] = 0;
    for (int r = row; r <= bottom; ++r)
        if (unknown(r)) mark(r, 1, columns_); // nothing known: drawn whole
    rows_moved(row, bottom, insert);
}

} // namespace zeb
