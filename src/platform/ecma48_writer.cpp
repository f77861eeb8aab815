// The sequences of ecma48_writer.h, each the shortest form that lands where
// it is meant to on xterm, tmux, VTE and the Linux console alike.
#include "platform/ecma48_writer.h"

#include "platform/console.h"

#include <algorithm>

namespace zeb {

namespace {

// A row or column number (never negative) in decimal.
template <typename bytes> void append_number(bytes& out, int n) {
    char digits[12];
    char* first = digits + sizeof digits;
    do *--first = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    out.append(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

// Decimal digits of n (never negative).
int digits(int n) {
    int count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

// The size of a control sequence with one count.
int csi_size(int n) {
    return 3 + (n != 1 ? digits(n) : 0);
}

// A position by number: CSI row ; column H, either left out when 1.
template <typename bytes> void append_position(bytes& out, int row, int column);

// A control sequence with one count, left out when it is 1 (the default).
template <typename bytes> void append_csi(bytes& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

template <typename bytes> void append_position(bytes& out, int row, int column) {
    out += "\x1b[";
    if (row != 1) append_number(out, row);
    if (column != 1) {
        out += ';';
        append_number(out, column);
    }
    out += 'H';
}

} // namespace

void ecma48_writer::reset(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    last_motion_ = {};
    output_.clear();
    forget();
}

void ecma48_writer::forget() {
    mark_ = {};
    row_ = column_ = 0;
    attributes_ = -1;
    region_top_ = region_bottom_ = 0;
}

void ecma48_writer::send_attributes(std::uint8_t attributes) {
    output_ += "\x1b[";
    if (attributes != 0) output_ += '0';
    text_colour colour = static_cast<text_colour>(attributes & 3);
    if (colour == text_colour::yellow) output_ += ";33";
    if (colour == text_colour::red) output_ += ";31";
    if (attributes & reverse_attribute) output_ += ";7";
    output_ += 'm';
    attributes_ = attributes;
}

void ecma48_writer::erase_to_end_of_row() {
    set_attributes(0);
    output_ += "\x1b[K";
}

void ecma48_writer::shift_cells(int count) {
    set_attributes(0); // the blanks that come in take the plain background
    append_csi(output_, count > 0 ? count : -count, count > 0 ? '@' : 'P');
}

void ecma48_writer::make_atomic() {
    output_.insert(0, "\x1b[?2026h");
    output_ += "\x1b[?2026l";
}

// A cursor with a wrap pending (column 0) is never saved: terminals differ
// on whether they keep the wrap.
void ecma48_writer::mark_return() {
    mark_ = {output_.size(), row_, column_, attributes_};
    if (column_ == 0) mark_.row = 0;
}

void ecma48_writer::end_at(int row, int column) {
    const return_mark mark = mark_;
    mark_ = {};
    if (row_ == row && column_ == column) return;
    constexpr std::size_t save_and_restore = 4; // ESC 7, ESC 8
    if (mark.row == row && mark.column == column && mark.attributes == attributes_ &&
        mark.offset <= output_.size() && cursor_motion(row, column).size() > save_and_restore) {
        output_.insert(mark.offset, "\0337"); // ESC 7 (octal 033, then the 7)
        output_ += "\0338";                   // ESC 8
        row_ = row;
        column_ = column;
        return;
    }
    send_motion(row, column);
}

// A relative move up or down (CUU, CUD, line feeds) from row from reaches
// row to: the scroll region is known and the move does not pass one of its
// margins. Terminals stop such a move at the margin it meets from inside
// the region (xterm and tmux even from below it, for the top one), and a
// line feed at the bottom margin scrolls, so only a move that keeps to one
// side of each margin lands where it is meant to.
bool ecma48_writer::vertical_step_stays(int from, int to) const {
    if (region_bottom_ == 0 || to < 1 || to > rows_) return false;
    if (to > from) return !(from <= region_bottom_ && region_bottom_ < to);
    return !(to < region_top_ && region_top_ <= from);
}

// A position by number, or a move across (from a known column, or from the
// start of the row) and then up or down where no margin of the scroll region
// is in the way. A move across comes first, as it ends a pending wrap.
motion_bytes ecma48_writer::cursor_motion(int row, int column) const {
    remembered_motion& m = last_motion_;
    if (m.from_row != row_ || m.from_column != column_ || m.top != region_top_ ||
        m.bottom != region_bottom_ || m.row != row || m.column != column) {
        m.bytes = work_out_motion(row, column);
        m.from_row = row_;
        m.from_column = column_;
        m.top = region_top_;
        m.bottom = region_bottom_;
        m.row = row;
        m.column = column;
    }
    return m.bytes;
}

// The sizes are weighed first and only the motion chosen is built.
motion_bytes ecma48_writer::work_out_motion(int row, int column) const {
    motion_bytes out;
    const int absolute = 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
    const int down = row - row_;
    if (row_ == 0 || (down != 0 && !vertical_step_stays(row_, row))) {
        append_position(out, row, column);
        return out;
    }
    // Across: a carriage return, a column by number, a step, backspaces, or
    // tabs to the first tab stop at or right of the column (from the start
    // of the row when the cursor is past it) and backspaces back from there.
    enum { none, carriage_return, by_number, step, by_tabs } across = none;
    int across_size = 0, tabs = 0, backs = 0;
    bool return_first = false;
    if (column == 1 && column_ != 1) {
        across = carriage_return;
        across_size = 1;
    } else if (column_ != column) {
        across = by_number;
        across_size = csi_size(column);
        if (column_ != 0) {
            const int distance = column > column_ ? column - column_ : column_ - column;
            if (csi_size(distance) < across_size) {
                across = step;
                across_size = csi_size(distance);
            }
            if (column < column_ && distance < across_size) {
                across = by_tabs;
                across_size = backs = distance;
            }
            // The right margin stops a tab that meets no tab stop before it.
            const int stop = std::min(tab_stop_from(column), columns_);
            if (stop > 1) {
                const bool from_cursor = column_ < stop;
                const int count = tabs_to(from_cursor ? column_ : 1, stop);
                const int size = (from_cursor ? 0 : 1) + count + (stop - column);
                if (size < across_size) {
                    across = by_tabs;
                    across_size = size;
                    return_first = !from_cursor;
                    tabs = count;
                    backs = stop - column;
                }
            }
        }
    }
    // Up or down: line feeds where fewer than the sequence, else CUD / CUU.
    const int rows = down > 0 ? down : -down;
    const bool feeds = down > 0 && rows < csi_size(rows);
    const int vertical_size = down == 0 ? 0 : feeds ? rows : csi_size(rows);
    if (across_size + vertical_size >= absolute) {
        append_position(out, row, column);
        return out;
    }
    if (across == carriage_return) out += '\r';
    if (across == by_number) append_csi(out, column, 'G');
    if (across == step)
        append_csi(out, column > column_ ? column - column_ : column_ - column,
                   column > column_ ? 'C' : 'D');
    if (across == by_tabs) {
        if (return_first) out += '\r';
        out.append(static_cast<std::size_t>(tabs), '\t');
        out.append(static_cast<std::size_t>(backs), '\b');
    }
    if (feeds)
        out.append(static_cast<std::size_t>(rows), '\n');
    else if (down != 0)
        append_csi(out, rows, down > 0 ? 'B' : 'A');
    return out;
}

void ecma48_writer::send_motion(int row, int column) {
    const motion_bytes motion = cursor_motion(row, column);
    output_.append(motion.data(), motion.size());
    row_ = row;
    column_ = column;
}

void ecma48_writer::set_region(int top, int bottom) {
    if (region_top_ == top && region_bottom_ == bottom) return;
    output_ += "\x1b[";
    if (top != 1 || bottom != rows_) {
        append_number(output_, top);
        output_ += ';';
        append_number(output_, bottom);
    }
    output_ += 'r';
    region_top_ = top;
    region_bottom_ = bottom;
    row_ = column_ = 0;
}

// Inside a scroll region of exactly those rows, line feeds at its bottom (or
// reverse ones at its top) do it; inside one that ends at bottom, deleting or
// inserting rows at top does the same. The region is set when neither is
// there or the same rows scroll again, and it stays, so that the next scroll
// of the same rows costs a byte or two.
void ecma48_writer::scroll_rows(int top, int bottom, int count) {
    set_attributes(0); // the rows that come in take the plain background
    const int n = count > 0 ? count : -count;
    const bool shift_fits = region_top_ != 0 && region_top_ <= top && region_bottom_ == bottom;
    // The same rows scrolled again (the cursor held at the window's edge)
    // will be scrolled again: they get a region of their own.
    const bool again = top == last_scroll_top_ && bottom == last_scroll_bottom_;
    last_scroll_top_ = top;
    last_scroll_bottom_ = bottom;
    if (!shift_fits || (again && top < bottom))
        set_region(top < bottom ? top : 1, bottom); // a region has two rows at least
    const bool feeds_fit = region_top_ == top && region_bottom_ == bottom;
    const int column = column_ != 0 ? column_ : 1;
    const motion_bytes to_feeds = cursor_motion(count > 0 ? bottom : top, column);
    std::string feeds(to_feeds.data(), to_feeds.size());
    for (int i = 0; i < n; ++i) feeds += count > 0 ? "\n" : "\x1bM";
    const motion_bytes to_shift = cursor_motion(top, 1);
    std::string shift(to_shift.data(), to_shift.size());
    append_csi(shift, n, count > 0 ? 'M' : 'L');
    if (feeds_fit && feeds.size() <= shift.size()) {
        output_ += feeds;
        row_ = count > 0 ? bottom : top;
        column_ = column;
    } else {
        output_ += shift;
        row_ = top;
        column_ = 1;
    }
}

} // namespace zeb
