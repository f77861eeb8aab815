// The program's drawing as a grid of cells: CP932 bytes with their colour,
// the window and its cursor, and which bytes were written together as one
// double-byte character. Both consoles draw here, so the tests' screen holds
// exactly what the terminal is sent; what reaches a terminal, and how, is
// the terminal console's business.
//
// The grid also notes, for the terminal, which columns of each row were drawn
// on since it last looked (dirty spans), and which rows the terminal shows
// nothing known of: the first draw on such a row marks all of it. Writing a
// cell with what it holds already marks nothing.
//
// A clear to the screen's right edge is kept as the column it starts at
// until the row is looked at, so that a row cleared and then painted with
// what it showed before marks nothing: its cells keep what they held until
// then, and writes are compared with that.
#pragma once

#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zeb {

class cell_grid : public console {
  public:
    screen_size size() override { return {rows_, columns_}; }
    void set_window(int left, int top, int right, int bottom) override;
    void move_to(int column, int row) override;
    void cursor(int& column, int& row) override;
    void write(const char* bytes, std::size_t count) override;
    void clear_window() override;
    void clear_to_end_of_row() override;
    void insert_row() override { move_rows(true); }
    void delete_row() override { move_rows(false); }
    void write_stream(const char* bytes, std::size_t count) override;
    using console::write;

    enum cell_role : std::uint8_t { single = 0, lead = 1, trail = 2 };
    struct cell {
        char byte = ' ';
        text_colour colour = text_colour::normal;
        cell_role role = single; // single, or lead / trail of a pair written together
        bool operator==(const cell&) const = default;
    };
    // Columns first..last of a row; none when first > last.
    struct column_span {
        int first = 1 << 30, last = 0; // none
        bool empty() const { return first > last; }
    };
    // Rows top..bottom; none when top > bottom. Widened, never narrowed,
    // until it is emptied.
    struct row_range {
        int top = 1 << 30, bottom = 0; // none
        bool empty() const { return top > bottom; }
        void add(int first, int last) {
            top = std::min(top, first);
            bottom = std::max(bottom, last);
        }
    };

    // Rows and columns are 1-based screen coordinates.
    const cell& at(int column, int row) const {
        static constexpr cell blank_cell{};
        if (column >= cleared_from_[static_cast<std::size_t>(row)]) return blank_cell;
        return cells_[static_cast<std::size_t>(
            cell_rows_[static_cast<std::size_t>(row)] * columns_ + (column - 1))];
    }
    // The columns of row drawn on since forget_drawing.
    const column_span& drawn(int row) const { return dirty_[static_cast<std::size_t>(row)]; }
    // A row marked since the last forget_drawing.
    bool drawn_on() const { return drawn_on_; }
    // No row outside these has been drawn on since forget_drawn_rows.
    const row_range& drawn_rows() const { return drawn_rows_; }

  protected:
    // A blank screen of rows x columns, at least 1 x 1.
    cell_grid(int rows, int columns);

    // The screen has a new size: the drawing is kept where it fits and pairs
    // cut at the new right edge come apart. A window of the whole screen
    // becomes the whole new screen; a smaller one, and the cursor, are kept
    // where they fit. Every row counts as drawn on, and unknown to the
    // terminal.
    void resize_grid(int rows, int columns);

    // Nothing of any row is known to the terminal: every row is marked.
    void mark_all_unknown();
    // Nothing of any row is known to the terminal, but none is marked: a row
    // the program does not draw on again keeps what the terminal shows.
    void set_all_unknown();
    // The terminal shows row as the program drew it; nothing is marked.
    void forget_drawing(int row);
    void forget_drawing() { drawn_on_ = false; }
    // Every row's drawing has been forgotten, row by row.
    void forget_drawn_rows() { drawn_rows_ = {}; }
    bool unknown(int row) const { return unknown_[static_cast<std::size_t>(row)] != 0; }

    // Whole rows top..bottom moved by a row: what the console behind the grid
    // must do to follow (the grid has moved its cells and their marks). Only
    // called for a window as wide as the screen.
    virtual void rows_moved(int top, int bottom, bool insert) {
        (void)top, (void)bottom, (void)insert;
    }

    void mark(int row, int first, int last);
    // Every clear kept for later is carried out: the cells become blank, and
    // the ones that were not are marked.
    void settle_clears();
    // Nothing is known of the runs the rows were written with: every write
    // is compared cell by cell.
    void forget_first_runs();
    int rows_, columns_;
    text_window window_; // the window and the cursor in it

  private:
    cell& cell_at(int column, int row) {
        return cells_[static_cast<std::size_t>(
            cell_rows_[static_cast<std::size_t>(row)] * columns_ + (column - 1))];
    }
    void unpair(int column, int row);
    void blank_span(int row, int first, int last);
    void clear_later(int row, int first);
    void settle_clear(int row);
    int unchanged_prefix(int row, const char* bytes, int count) const;
    int unchanged_suffix(int row, const char* bytes, int count) const;
    void cells_changed_from(int row, int column, bool written);
    void put_single(int column, int row, char byte);
    void put_pair(int column, int row, char first, char second);
    void put_byte(char byte);
    void put_run(const char* bytes, int count);
    void move_rows(bool insert);

    int last_column_ = 0, last_row_ = 0; // where the last byte was written
    text_colour colour_ = text_colour::normal;
    // cell_rows_[r] is where screen row r is stored, so that moving rows
    // moves no cells.
    std::vector<cell> cells_;
    std::vector<int> cell_rows_;
    // The columns of a row drawn on since the terminal last looked. Outside
    // them the terminal shows what the program drew, unless the row is
    // unknown: then nothing of it is known.
    std::vector<column_span> dirty_;
    std::vector<char> unknown_;
    // cleared_from_[r]: from this column on, row r is blank, though its cells
    // still hold what they showed before the clear; past the last column
    // when no clear is kept. No pair straddles that column.
    std::vector<int> cleared_from_;
    row_range kept_clears_; // no row outside it has a clear kept
    // written_to_[r]: no cell of row r past this column holds anything but
    // a blank, so that clears look no further.
    std::vector<int> written_to_;
    // first_runs_[r]: the bytes of the run last written at column 1 of row r,
    // as far as the cells still hold them, paired as that run paired them, in
    // first_run_colours_[r]. A row painted again with the same text is then
    // compared as bytes.
    std::vector<std::string> first_runs_;
    std::vector<text_colour> first_run_colours_;
    bool drawn_on_ = true;   // a row marked since forget_drawing
    row_range drawn_rows_;   // no row outside it is marked
    stream_colours streams_; // the standard streams' colours
};

// Rows top..bottom of a grid kept in row order `rows` move up (count > 0) or
// down by count rows: the rows map to their storage anew, and the ones that
// come in are filled with blank_cell.
template <typename grid_cell>
void move_grid_rows(std::vector<grid_cell>& grid, std::vector<int>& rows, int columns,
                    const grid_cell& blank_cell, int top, int bottom, int count) {
    auto first = rows.begin() + top, last = rows.begin() + bottom + 1;
    const int n = count > 0 ? count : -count;
    std::rotate(first, count > 0 ? first + n : last - n, last);
    for (int i = 0; i < n; ++i) {
        const int incoming = count > 0 ? bottom - i : top + i;
        std::fill_n(grid.begin() + static_cast<std::ptrdiff_t>(
                                       rows[static_cast<std::size_t>(incoming)] * columns),
                    columns, blank_cell);
    }
}

} // namespace zeb
