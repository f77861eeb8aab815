// The program's drawing: cells, the window, the pairing of double-byte
// characters, and the marks of what changed.
#include "platform/cell_grid.h"

#include "platform/cp932_table.h"

#include <algorithm>
#include <cstring>

namespace zeb {

namespace {

// Whether each byte value opens a double-byte character, looked up once per
// byte of a run.
struct byte_classes {
    bool lead[256];
    byte_classes() {
        for (int b = 0; b < 256; ++b) lead[b] = is_lead_byte(static_cast<unsigned char>(b));
    }
};
const byte_classes classes;

} // namespace

cell_grid::cell_grid(int rows, int columns) : rows_(0), columns_(0) {
    resize_grid(rows, columns);
}

void cell_grid::resize_grid(int rows, int columns) {
    settle_clears();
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
    drawn_rows_ = {};
    unknown_.assign(static_cast<std::size_t>(rows_ + 1), 1);
    cleared_from_.assign(static_cast<std::size_t>(rows_ + 1), columns_ + 1);
    written_to_.assign(static_cast<std::size_t>(rows_ + 1), columns_);
    first_runs_.assign(static_cast<std::size_t>(rows_ + 1), std::string());
    first_run_colours_.assign(static_cast<std::size_t>(rows_ + 1), text_colour::normal);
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
    drawn_rows_ = {};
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
    drawn_rows_.add(row, row);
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

// Columns first..last of row become blank at once; a pair cut at either end
// comes apart. Only the span of cells that were not blank is marked (all of
// an unknown row).
void cell_grid::blank_span(int row, int first, int last) {
    cells_changed_from(row, first, false);
    int& written_to = written_to_[static_cast<std::size_t>(row)];
    if (last >= written_to) {
        last = written_to; // the rest is blank already
        written_to = std::min(written_to, first - 1);
    }
    if (first > last) {
        if (unknown(row)) mark(row, 1, columns_);
        return;
    }
    if (cell_at(first, row).role == trail) unpair(first, row);
    if (cell_at(last, row).role == lead) unpair(last, row);
    int changed_first = 0, changed_last = 0;
    cell* here = &cell_at(first, row);
    for (int c = first; c <= last; ++c, ++here) {
        if (*here == cell{}) continue;
        *here = cell{};
        if (changed_first == 0) changed_first = c;
        changed_last = c;
    }
    if (unknown(row))
        mark(row, 1, columns_);
    else if (changed_first != 0)
        mark(row, changed_first, changed_last);
}

// Row becomes blank from column first to the screen's right edge, kept for
// later: the cells are left as they are until the row is written left of
// first or looked at.
void cell_grid::clear_later(int row, int first) {
    int& from = cleared_from_[static_cast<std::size_t>(row)];
    if (first >= from || first > columns_) return;
    // The pair that the clear cuts comes apart now. The cells keep what they
    // hold until the clear is carried out, and so does the first run.
    if (cell_at(first, row).role == trail) {
        cells_changed_from(row, first, true);
        unpair(first, row);
    }
    from = first;
    kept_clears_.add(row, row);
}

void cell_grid::settle_clear(int row) {
    int& from = cleared_from_[static_cast<std::size_t>(row)];
    if (from > columns_) return;
    const int first = from;
    from = columns_ + 1;
    blank_span(row, first, columns_);
}

void cell_grid::forget_first_runs() {
    for (std::string& run : first_runs_) run.clear();
}

void cell_grid::settle_clears() {
    const row_range kept = kept_clears_;
    kept_clears_ = {};
    for (int r = kept.top; r <= kept.bottom; ++r)
        if (cleared_from_[static_cast<std::size_t>(r)] <= columns_) settle_clear(r);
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

// The cells of row from column on change (written, or blanked): the row's
// first run is known only as far as the change cannot reach. A write may
// pair with the byte before it, and a change of either byte of a pair takes
// the other apart, so the cell before column is given up too; blanking right
// after the run leaves it, as a run never ends in half a pair. (A clear kept
// for later changes no cell until it is carried out.)
void cell_grid::cells_changed_from(int row, int column, bool written) {
    std::string& known = first_runs_[static_cast<std::size_t>(row)];
    int kept = column - 2;
    if (kept >= static_cast<int>(known.size()) ||
        (!written && column > static_cast<int>(known.size())))
        return;
    // What is kept ends as a run of its own would: not with the first byte
    // of a pair whose second byte is given up.
    if (kept > 0 && cell_at(kept, row).role == lead) --kept;
    known.resize(static_cast<std::size_t>(std::max(kept, 0)));
}

// How many bytes at the start of a run written at column 1 of row the cells
// hold already as the row's first run, paired the same way; the count ends
// where a character begins.
int cell_grid::unchanged_prefix(int row, const char* bytes, int count) const {
    const std::string& known = first_runs_[static_cast<std::size_t>(row)];
    const int limit = std::min(count, static_cast<int>(known.size()));
    if (count == static_cast<int>(known.size()) &&
        std::memcmp(known.data(), bytes, static_cast<std::size_t>(count)) == 0)
        return count;
    int same = 0;
    // Eight bytes at a time while they agree, then one at a time.
    for (std::uint64_t a, b; same + 8 <= limit; same += 8) {
        std::memcpy(&a, known.data() + same, 8);
        std::memcpy(&b, bytes + same, 8);
        if (a != b) break;
    }
    while (same < limit && known[static_cast<std::size_t>(same)] == bytes[same]) ++same;
    if (same == 0) return 0;
    // The last byte kept may pair otherwise with what follows it now.
    const cell& last = cells_[static_cast<std::size_t>(
        cell_rows_[static_cast<std::size_t>(row)] * columns_ + (same - 1))];
    if (last.role == lead ||
        (last.role == single && classes.lead[static_cast<unsigned char>(last.byte)]))
        --same;
    return same;
}

// Where the end of a run written at column 1 of row, as long as the row's
// first run, starts to be the same bytes as that run, at a character that
// run began (count when none is). Were the run written up to there paired
// the same way, the cells from there on would be left as they are.
int cell_grid::unchanged_suffix(int row, const char* bytes, int count) const {
    const std::string& known = first_runs_[static_cast<std::size_t>(row)];
    if (static_cast<int>(known.size()) != count) return count;
    int from = count;
    // Eight bytes at a time while they agree, then one at a time.
    for (std::uint64_t a, b; from >= 8; from -= 8) {
        std::memcpy(&a, known.data() + from - 8, 8);
        std::memcpy(&b, bytes + from - 8, 8);
        if (a != b) break;
    }
    while (from > 0 && known[static_cast<std::size_t>(from - 1)] == bytes[from - 1]) --from;
    const cell* cells =
        &cells_[static_cast<std::size_t>(cell_rows_[static_cast<std::size_t>(row)] * columns_)];
    while (from < count && cells[from].role == trail) ++from;
    return from;
}

// One byte alone at column, which did not hold it; the caller marks it.
void cell_grid::put_single(int column, int row, char byte) {
    cell& here = cell_at(column, row);
    if (here.role != single) unpair(column, row);
    here = {byte, colour_, single};
}

// A double-byte character at column and the next, which did not both hold
// it; the caller marks them. A pair that either cell belonged to comes
// apart.
void cell_grid::put_pair(int column, int row, char first, char second) {
    cell* here = &cell_at(column, row);
    if (here[0].role == trail) unpair(column, row);
    if (here[1].role == lead) unpair(column + 1, row);
    here[0] = {first, colour_, lead};
    here[1] = {second, colour_, trail};
}

// Bytes without a line end, from the cursor on along its row, up to the
// window's edge; the ones beyond it are cut. A lead byte followed by any
// byte in the run is a double-byte character; so is any byte that follows,
// next to it, the lead byte written last, when that byte is alone.
void cell_grid::put_run(const char* bytes, int count) {
    const int room = window_.width() - window_.column + 1;
    count = std::min(count, room);
    if (count <= 0) return;
    const int row = window_.top + window_.row - 1;
    const int column = window_.left + window_.column - 1;
    // A clear kept for later that starts left of the run is done up to it;
    // the cells the run covers are compared with what they held.
    int& cleared_from = cleared_from_[static_cast<std::size_t>(row)];
    if (cleared_from < column) {
        blank_span(row, cleared_from, column - 1);
        cleared_from = column;
    }
    if (cleared_from <= column + count - 1) cleared_from = column + count;
    int& written_to = written_to_[static_cast<std::size_t>(row)];
    written_to = std::max(written_to, column + count - 1);
    // What the terminal shows of a row after a shell is not known: drawing
    // on it draws the whole row, even with the bytes it held before.
    if (unknown(row)) mark(row, 1, columns_);
    auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    int i = 0;
    const bool at_start = column == 1;
    int same_from = count; // the cells from here on hold the run's bytes already
    if (at_start) {
        if (!unknown(row) && first_run_colours_[static_cast<std::size_t>(row)] == colour_) {
            i = unchanged_prefix(row, bytes, count);
            if (i < count) same_from = unchanged_suffix(row, bytes, count);
        }
    } else {
        cells_changed_from(row, column, true);
    }
    if (i == count &&
        static_cast<int>(first_runs_[static_cast<std::size_t>(row)].size()) == count) {
        window_.column += count;
        last_column_ = count;
        last_row_ = row;
        return;
    }
    if (last_row_ == row && last_column_ == column - 1 && column > window_.left) {
        cell& before = cell_at(column - 1, row);
        if (before.role == single && classes.lead[static_cast<unsigned char>(before.byte)]) {
            if (cell_at(column, row).role == lead) unpair(column, row);
            before.role = lead;
            cell_at(column, row) = {bytes[0], colour_, trail};
            mark(row, column - 1, column);
            i = 1;
        }
    }
    const cell* here = &cell_at(column, row);
    const text_colour colour = colour_;
    int changed_first = count, changed_last = -1; // the bytes whose cells changed
    while (i < count) {
        if (i == same_from) break;
        if (!classes.lead[byte(i)] || i + 1 == count) {
            if (!(here[i] == cell{bytes[i], colour, single})) {
                put_single(column + i, row, bytes[i]);
                changed_first = std::min(changed_first, i);
                changed_last = i;
            }
            ++i;
        } else {
            if (!(here[i] == cell{bytes[i], colour, lead} &&
                  here[i + 1] == cell{bytes[i + 1], colour, trail})) {
                put_pair(column + i, row, bytes[i], bytes[i + 1]);
                changed_first = std::min(changed_first, i);
                changed_last = i + 1;
            }
            i += 2;
        }
    }
    if (changed_first <= changed_last) mark(row, column + changed_first, column + changed_last);
    if (at_start) {
        first_runs_[static_cast<std::size_t>(row)].assign(bytes, static_cast<std::size_t>(count));
        first_run_colours_[static_cast<std::size_t>(row)] = colour_;
    }
    window_.column += count;
    last_column_ = column + count - 1;
    last_row_ = row;
}

void cell_grid::write(const char* bytes, std::size_t count) {
    const char* end = bytes + count;
    while (bytes < end) {
        const auto rest = static_cast<std::size_t>(end - bytes);
        const char* line_end = static_cast<const char*>(std::memchr(bytes, '\n', rest));
        if (!line_end) line_end = end;
        if (const void* cr = std::memchr(bytes, '\r', static_cast<std::size_t>(line_end - bytes)))
            line_end = static_cast<const char*>(cr);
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
        if (window_.right == columns_)
            clear_later(r, window_.left);
        else
            blank_span(r, window_.left, window_.right);
    }
    window_.column = window_.row = 1;
    last_column_ = last_row_ = 0;
}

void cell_grid::clear_to_end_of_row() {
    const int row = window_.top + window_.row - 1;
    const int first = window_.left + window_.column - 1;
    if (window_.right == columns_)
        clear_later(row, first);
    else
        blank_span(row, first, window_.right);
    last_column_ = last_row_ = 0;
}

// Rows of the window from the cursor row down move by one. When the window
// is as wide as the screen whole rows move, and the console behind follows
// (a terminal scrolls them too); otherwise each row's cells in the window
// move, and the rows count as drawn on.
void cell_grid::move_rows(bool insert) {
    const int row = window_.top + window_.row - 1, bottom = window_.bottom;
    const bool whole_rows = window_.left == 1 && window_.right == columns_;
    if (!whole_rows)
        for (int r = row; r <= bottom; ++r) settle_clear(r);
    for (int r = row; r <= bottom; ++r) {
        // Only a pair cut by the window's edge comes apart: its other half
        // stays behind.
        if (at(window_.left, r).role == trail) unpair(window_.left, r);
        if (at(window_.right, r).role == lead) unpair(window_.right, r);
    }
    last_column_ = last_row_ = 0;
    if (!whole_rows) {
        const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
        auto cells_of = [&](int r) { return &cell_at(window_.left, r); };
        if (insert) {
            for (int r = bottom; r > row; --r) std::copy_n(cells_of(r - 1), width, cells_of(r));
            std::fill_n(cells_of(row), width, cell{});
        } else {
            for (int r = row; r < bottom; ++r) std::copy_n(cells_of(r + 1), width, cells_of(r));
            std::fill_n(cells_of(bottom), width, cell{});
        }
        for (int r = row; r <= bottom; ++r) {
            mark(r, window_.left, window_.right);
            written_to_[static_cast<std::size_t>(r)] = columns_;
            first_runs_[static_cast<std::size_t>(r)].clear();
        }
        return;
    }

    // Whole rows move, and what is still to be drawn on each row moves with
    // it; the row that comes in is blank, known, with nothing to draw.
    move_grid_rows(cells_, cell_rows_, columns_, cell{}, row, bottom, insert ? -1 : 1);
    auto first = dirty_.begin() + row, last = dirty_.begin() + bottom + 1;
    std::rotate(first, insert ? last - 1 : first + 1, last);
    if (!drawn_rows_.empty()) drawn_rows_.add(row, bottom);
    if (!kept_clears_.empty()) kept_clears_.add(row, bottom);
    dirty_[static_cast<std::size_t>(insert ? row : bottom)] = column_span{};
    auto first_unknown = unknown_.begin() + row, last_unknown = unknown_.begin() + bottom + 1;
    std::rotate(first_unknown, insert ? last_unknown - 1 : first_unknown + 1, last_unknown);
    unknown_[static_cast<std::size_t>(insert ? row : bottom)] = 0;
    auto first_cleared = cleared_from_.begin() + row,
         last_cleared = cleared_from_.begin() + bottom + 1;
    std::rotate(first_cleared, insert ? last_cleared - 1 : first_cleared + 1, last_cleared);
    cleared_from_[static_cast<std::size_t>(insert ? row : bottom)] = columns_ + 1;
    auto first_written = written_to_.begin() + row, last_written = written_to_.begin() + bottom + 1;
    std::rotate(first_written, insert ? last_written - 1 : first_written + 1, last_written);
    written_to_[static_cast<std::size_t>(insert ? row : bottom)] = 0;
    auto first_known = first_runs_.begin() + row, last_known = first_runs_.begin() + bottom + 1;
    std::rotate(first_known, insert ? last_known - 1 : first_known + 1, last_known);
    first_runs_[static_cast<std::size_t>(insert ? row : bottom)].clear();
    auto first_colour = first_run_colours_.begin() + row,
         last_colour = first_run_colours_.begin() + bottom + 1;
    std::rotate(first_colour, insert ? last_colour - 1 : first_colour + 1, last_colour);
    for (int r = row; r <= bottom; ++r)
        if (unknown(r)) mark(r, 1, columns_); // nothing known: drawn whole
    rows_moved(row, bottom, insert);
}

} // namespace zeb
