// The terminal console: the program's grid, the terminal's grid, and the
// escape sequences that bring the second up to the first.
#include "platform/terminal_console.h"

#include "platform/cp932_table.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace zeb {

namespace {

enum : std::uint8_t { single = 0, lead = 1, trail = 2 };

// What a terminal cell shows. A pair's glyph sits in its first column; its
// second column holds a continuation (the terminal draws the glyph two
// columns wide) or a pad (the glyph is drawn narrow and the second column is
// kept blank by us).
constexpr std::uint32_t single_key = 0x100;     // | the byte
constexpr std::uint32_t pair_key = 0x10000;     // | lead << 8 | trail
constexpr std::uint32_t geta_key = 0x20000;     // a pair with no glyph
constexpr std::uint32_t stand_in_key = 0x30000; // a byte with no glyph
constexpr std::uint32_t continuation_key = 0x40000;
constexpr std::uint32_t pad_key = 0x50000;
constexpr std::uint8_t reverse = 4; // | the colour

constexpr std::uint32_t blank_key = single_key | ' ';

// A frame that redraws more rows than this is sent as one synchronized
// update, so that the user never sees half of it.
constexpr int rows_without_sync = 2;
// Fewer trailing blanks than this are cheaper written than erased.
constexpr int shortest_erase = 3;
// Rows saved by a scroll of a region, at the least, to be worth its bytes.
constexpr int shortest_scroll = 2;

bool is_second_column(std::uint32_t key) {
    return key == continuation_key || key == pad_key;
}

// The geta mark, the customary stand-in for a character that cannot be shown.
constexpr unsigned char geta_lead = 0x81, geta_trail = 0xAC;

// A row or column number (never negative) in decimal.
void append_number(std::string& out, int n) {
    char digits[12];
    char* first = digits + sizeof digits;
    do *--first = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    out.append(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

// A control sequence with one count, left out when it is 1 (the default).
void append_csi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

void write_fully(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd, POLLOUT, 0};
            if (poll(&waiting, 1, 1000) <= 0) return; // the terminal is stuck: drop the rest
        } else {
            return; // the terminal is gone (EPIPE, EIO): nothing left to show it to
        }
    }
}

} // namespace

terminal_console::terminal_console(int out_fd, int rows, int columns, bool follow_size)
    : out_fd_(out_fd), follow_size_(follow_size), rows_(0), columns_(0) {
    resize(rows, columns);
}

void terminal_console::resize(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    std::vector<cell> cells(static_cast<std::size_t>(rows * columns));
    for (int r = 1; r <= std::min(rows, rows_); ++r)
        for (int c = 1; c <= std::min(columns, columns_); ++c)
            cells[static_cast<std::size_t>((r - 1) * columns + c - 1)] = at(c, r);
    bool cut = columns < columns_;
    cells_.swap(cells);
    cell_rows_.resize(static_cast<std::size_t>(rows + 1));
    shown_rows_.resize(static_cast<std::size_t>(rows + 1));
    for (int r = 1; r <= rows; ++r) cell_rows_[static_cast<std::size_t>(r)] = r - 1;
    int old_columns = columns_, old_rows = rows_;
    rows_ = rows;
    columns_ = columns;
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
    output_.clear();
    set_terminal_rows(rows_);
    repaint_all();
}

void terminal_console::repaint_all() {
    shown_.assign(static_cast<std::size_t>(rows_ * columns_), shown_cell{});
    for (int r = 1; r <= rows_; ++r) shown_rows_[static_cast<std::size_t>(r)] = r - 1;
    dirty_.assign(static_cast<std::size_t>(rows_ + 1), column_span{});
    for (int r = 1; r <= rows_; ++r) mark(r, 1, columns_);
    terminal_row_ = terminal_column_ = 0;
    terminal_attributes_ = -1;
    region_top_ = region_bottom_ = 0;
}

void terminal_console::take_new_size() {
    if (!follow_size_ || !terminal_resized()) return;
    screen_size now{};
    if (terminal_size(out_fd_, now) && (now.rows != rows_ || now.columns != columns_))
        resize(now.rows, now.columns);
    else
        repaint_all(); // the terminal may have redrawn itself all the same
}

screen_size terminal_console::size() {
    take_new_size();
    return {rows_, columns_};
}

void terminal_console::mark(int row, int first, int last) {
    drawn_on_ = true;
    column_span& span = dirty_[static_cast<std::size_t>(row)];
    span.first = std::min(span.first, std::max(first, 1));
    span.last = std::max(span.last, std::min(last, columns_));
}

terminal_console::cell& terminal_console::at(int column, int row) {
    return cells_[static_cast<std::size_t>(cell_rows_[static_cast<std::size_t>(row)] * columns_ +
                                           (column - 1))];
}

terminal_console::shown_cell& terminal_console::shown(int column, int row) {
    return shown_[static_cast<std::size_t>(shown_rows_[static_cast<std::size_t>(row)] * columns_ +
                                           (column - 1))];
}

// Before the cell at column, row changes: the other half of a pair that it
// belongs to becomes a byte of its own.
void terminal_console::unpair(int column, int row) {
    cell& here = at(column, row);
    if (here.role != single) mark(row, column - 1, column + 1);
    if (here.role == lead && column < columns_) at(column + 1, row).role = single;
    if (here.role == trail && column > 1) at(column - 1, row).role = single;
    here.role = single;
}

void terminal_console::blank(int column, int row) {
    unpair(column, row);
    cell& here = at(column, row);
    const bool known = shown(1, row).key != 0; // else the whole row is drawn
    if (here == cell{} && known) return;
    here = cell{};
    mark(row, known ? column : 1, known ? column : columns_);
}

void terminal_console::set_window(int left, int top, int right, int bottom) {
    window_.set(left, top, right, bottom, {rows_, columns_});
    last_column_ = last_row_ = 0;
}

void terminal_console::move_to(int column, int row) {
    window_.move(column, row);
}

void terminal_console::cursor(int& column, int& row) {
    column = window_.column;
    row = window_.row;
}

// A trail byte written right after a lead byte, next to it, makes a pair
// with it; a pair is never made from bytes written at different times.
void terminal_console::put_byte(char byte) {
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
void terminal_console::put_run(const char* bytes, int count) {
    const int room = window_.width() - window_.column + 1;
    count = std::min(count, room);
    if (count <= 0) return;
    const int row = window_.top + window_.row - 1;
    int column = window_.left + window_.column - 1;
    // What the terminal shows of a row after a shell is not known: drawing
    // on it draws the whole row, even with the bytes it held before.
    if (shown(1, row).key == 0) mark(row, 1, columns_);
    cell* here = &at(column, row);
    for (int i = 0; i < count; ++i, ++column, ++here) {
        if (here->role != single) unpair(column, row);
        const cell old = *here;
        *here = {bytes[i], colour_, single};
        if (last_row_ == row && last_column_ == column - 1 && column > window_.left) {
            cell& before = here[-1];
            if (before.role == single && is_lead_byte(static_cast<unsigned char>(before.byte)) &&
                is_trail_byte(static_cast<unsigned char>(bytes[i]))) {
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

void terminal_console::write(const char* bytes, std::size_t count) {
    const char* end = bytes + count;
    while (bytes < end) {
        const char* line_end = bytes;
        while (line_end < end && *line_end != '\n' && *line_end != '\r') ++line_end;
        put_run(bytes, static_cast<int>(std::min<std::ptrdiff_t>(line_end - bytes, columns_)));
        if (line_end < end) put_byte(*line_end++);
        bytes = line_end;
    }
}

void terminal_console::write_stream(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const bool text = streams_.take(bytes[i]);
        colour_ = streams_.colour(); // a colour lasts, as on a terminal
        if (text) put_byte(bytes[i]);
    }
}

void terminal_console::clear_window() {
    for (int r = window_.top; r <= window_.bottom; ++r) {
        for (int c = window_.left; c <= window_.right; ++c) blank(c, r);
    }
    window_.column = window_.row = 1;
    last_column_ = last_row_ = 0;
}

void terminal_console::clear_to_end_of_row() {
    int row = window_.top + window_.row - 1;
    for (int c = window_.left + window_.column - 1; c <= window_.right; ++c) blank(c, row);
    last_column_ = last_row_ = 0;
}

void terminal_console::insert_row() {
    move_rows(true);
}
void terminal_console::delete_row() {
    move_rows(false);
}

// Rows top..bottom of a grid move up (count > 0) or down by count rows: the
// rows map to their storage anew, and the ones that come in are blank.
template <typename grid_cell>
void terminal_console::move_grid_rows(std::vector<grid_cell>& grid, std::vector<int>& rows,
                                      const grid_cell& blank_cell, int top, int bottom, int count) {
    auto first = rows.begin() + top, last = rows.begin() + bottom + 1;
    const int n = count > 0 ? count : -count;
    std::rotate(first, count > 0 ? first + n : last - n, last);
    for (int i = 0; i < n; ++i) {
        const int incoming = count > 0 ? bottom - i : top + i;
        std::fill_n(grid.begin() + static_cast<std::ptrdiff_t>(
                                       rows[static_cast<std::size_t>(incoming)] * columns_),
                    columns_, blank_cell);
    }
}

// Rows of the window from the cursor row down move by one. When the window
// is as wide as the screen the terminal scrolls them too; otherwise the next
// flush redraws them.
void terminal_console::move_rows(bool insert) {
    const int row = window_.top + window_.row - 1, bottom = window_.bottom;
    for (int r = row; r <= bottom; ++r) {
        // Only a pair cut by the window's edge comes apart: its other half
        // stays behind.
        if (at(window_.left, r).role == trail) unpair(window_.left, r);
        if (at(window_.right, r).role == lead) unpair(window_.right, r);
    }
    last_column_ = last_row_ = 0;
    if (window_.left != 1 || window_.right != columns_) {
        // Only the window's columns move: each row's cells, one row on.
        const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
        auto cells_of = [&](int r) { return &at(window_.left, r); };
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

    // Whole rows move, in the program's grid and on the terminal (and in
    // what it shows), and what is still to be drawn on each row moves with
    // it; the row that comes in is blank in both, with nothing to draw.
    move_grid_rows(cells_, cell_rows_, cell{}, row, bottom, insert ? -1 : 1);
    move_grid_rows(shown_, shown_rows_, shown_cell{blank_key, 0}, row, bottom, insert ? -1 : 1);
    auto first = dirty_.begin() + row, last = dirty_.begin() + bottom + 1;
    std::rotate(first, insert ? last - 1 : first + 1, last);
    dirty_[static_cast<std::size_t>(insert ? row : bottom)] = column_span{};
    for (int r = row; r <= bottom; ++r)
        if (shown(1, r).key == 0) mark(r, 1, columns_); // nothing known: drawn whole
    scroll_rows(row, bottom, insert ? -1 : 1);
}

void terminal_console::set_attributes(std::uint8_t attributes) {
    if (terminal_attributes_ == attributes) return;
    output_ += "\x1b[";
    if (attributes != 0) output_ += '0';
    text_colour colour = static_cast<text_colour>(attributes & 3);
    if (colour == text_colour::yellow) output_ += ";33";
    if (colour == text_colour::red) output_ += ";31";
    if (attributes & reverse) output_ += ";7";
    output_ += 'm';
    terminal_attributes_ = attributes;
}

// A relative move up or down (CUU, CUD, line feeds) from row from reaches
// row to: the scroll region is known and the move does not pass one of its
// margins. Terminals stop such a move at the margin it meets from inside
// the region (xterm and tmux even from below it, for the top one), and a
// line feed at the bottom margin scrolls, so only a move that keeps to one
// side of each margin lands where it is meant to.
bool terminal_console::vertical_step_stays(int from, int to) const {
    if (region_bottom_ == 0 || to < 1 || to > rows_) return false;
    if (to > from) return !(from <= region_bottom_ && region_bottom_ < to);
    return !(to < region_top_ && region_top_ <= from);
}

// The shortest sequence that takes the terminal's cursor from where it is to
// row, column: a position by number, or a move across (from a known column,
// or from the start of the row) and then up or down where no margin of the
// scroll region is in the way. A move across comes first, as it ends a
// pending wrap.
std::string terminal_console::cursor_motion(int row, int column) const {
    std::string absolute = "\x1b[";
    if (row != 1) append_number(absolute, row);
    if (column != 1) {
        absolute += ';';
        append_number(absolute, column);
    }
    absolute += 'H';
    if (terminal_row_ == 0) return absolute;

    std::string relative;
    if (column == 1 && terminal_column_ != 1) {
        relative = "\r";
    } else if (terminal_column_ != column) {
        append_csi(relative, column, 'G');
        if (terminal_column_ != 0) {
            std::string step;
            const int distance = column - terminal_column_;
            append_csi(step, distance > 0 ? distance : -distance, distance > 0 ? 'C' : 'D');
            if (step.size() < relative.size()) relative = step;
        }
    }
    const int down = row - terminal_row_;
    if (down != 0 && !vertical_step_stays(terminal_row_, row)) return absolute;
    if (down > 0) {
        std::string step;
        append_csi(step, down, 'B');
        if (static_cast<std::size_t>(down) < step.size())
            relative.append(static_cast<std::size_t>(down), '\n');
        else
            relative += step;
    } else if (down < 0) {
        append_csi(relative, -down, 'A');
    }
    return relative.size() < absolute.size() ? relative : absolute;
}

void terminal_console::move_terminal_cursor(int row, int column) {
    if (terminal_row_ == row && terminal_column_ == column) return;
    output_ += cursor_motion(row, column);
    terminal_row_ = row;
    terminal_column_ = column;
}

// The terminal's scroll region becomes rows top..bottom (it moves the cursor).
void terminal_console::set_region(int top, int bottom) {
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
    terminal_row_ = terminal_column_ = 0;
}

// Rows top..bottom of the terminal move up (count > 0) or down by count
// rows, and blank rows come in. Inside a scroll region of exactly those
// rows, line feeds at its bottom (or reverse ones at its top) do it; inside
// one that ends at bottom, deleting or inserting rows at top does the same.
// The region is set when neither is there or the same rows scroll again, and
// it stays, so that the next scroll of the same rows costs a byte or two.
void terminal_console::scroll_rows(int top, int bottom, int count) {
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
    const int column = terminal_column_ != 0 ? terminal_column_ : 1;
    std::string feeds = cursor_motion(count > 0 ? bottom : top, column);
    for (int i = 0; i < n; ++i) feeds += count > 0 ? "\n" : "\x1bM";
    std::string shift = cursor_motion(top, 1);
    append_csi(shift, n, count > 0 ? 'M' : 'L');
    if (feeds_fit && feeds.size() <= shift.size()) {
        output_ += feeds;
        terminal_row_ = count > 0 ? bottom : top;
        terminal_column_ = column;
    } else {
        output_ += shift;
        terminal_row_ = top;
        terminal_column_ = 1;
    }
}

// The row as the terminal is to show it. Only the columns drawn on are
// worked out; the rest the terminal shows already (unless it shows nothing
// known of the row: then all of it is).
void terminal_console::render_row(int row, std::vector<shown_cell>& out) {
    out.resize(static_cast<std::size_t>(columns_ + 2));
    out.front() = out.back() = shown_cell{};
    int first = 1, last = columns_;
    const column_span& span = dirty_[static_cast<std::size_t>(row)];
    if (shown(1, row).key != 0 && !span.empty()) {
        std::copy_n(&shown(1, row), columns_, out.begin() + 1);
        // From a character's first byte to the one after the last drawn on.
        first = std::max(span.first - 1, 1);
        while (first > 1 && at(first, row).role == trail) --first;
        last = std::min(span.last + 1, columns_);
    }
    for (int c = first; c <= last; ++c) {
        const cell& here = at(c, row);
        auto attributes = static_cast<std::uint8_t>(here.colour);
        auto byte = static_cast<unsigned char>(here.byte);
        if (here.role == lead && c < columns_ && at(c + 1, row).role == trail) {
            auto second = static_cast<unsigned char>(at(c + 1, row).byte);
            const glyph& g = pair_glyph(byte, second);
            if (g.length == 0) {
                out[c] = {geta_key, attributes};
                out[c + 1] = {continuation_key, attributes};
            } else {
                out[c] = {pair_key | byte << 8 | second, attributes};
                out[c + 1] = {g.columns == 2 ? continuation_key : pad_key, attributes};
            }
            ++c;
        } else if (single_glyph(byte).length) {
            out[c] = {single_key | byte, attributes};
        } else {
            out[c] = {stand_in_key, static_cast<std::uint8_t>(attributes | reverse)};
        }
    }
}

// The glyph a cell shows in its first column; nullptr for a stand-in.
const glyph* terminal_console::glyph_of(const shown_cell& cell) {
    if (cell.key == geta_key) return &pair_glyph(geta_lead, geta_trail);
    if (cell.key >= pair_key && cell.key < geta_key)
        return &pair_glyph(static_cast<unsigned char>(cell.key >> 8),
                           static_cast<unsigned char>(cell.key));
    if (cell.key >= single_key && cell.key < pair_key)
        return &single_glyph(static_cast<unsigned char>(cell.key));
    return nullptr;
}

void terminal_console::send_glyph(const shown_cell& wanted) {
    const glyph* g = glyph_of(wanted);
    if (g && g->length)
        output_.append(g->bytes, g->length);
    else if (wanted.key == geta_key)
        output_ += "??"; // a charset without the geta mark
    else
        output_ += '?';
}

// Cells from column first on that the terminal shows already, up to column
// end, are passed over when a cursor move costs less than sending them
// again. A glyph drawn narrow in two columns is always passed over: it is
// placed by number.
bool terminal_console::pass_over(int row, int first, int end,
                                 const std::vector<shown_cell>& wanted) const {
    std::size_t bytes = 0;
    for (int c = first; c < end; ++c) {
        const shown_cell& w = wanted[static_cast<std::size_t>(c)];
        if (w.key == pad_key || w.attributes != terminal_attributes_) return true;
        if (w.key == continuation_key) continue;
        const glyph* g = glyph_of(w);
        bytes += g && g->length ? g->length : w.key == geta_key ? 2 : 1;
    }
    return cursor_motion(row, end).size() < bytes;
}

void terminal_console::paint_cells(int row, int first, int last,
                                   const std::vector<shown_cell>& wanted) {
    for (int c = first; c <= last; ++c) {
        const shown_cell& w = wanted[static_cast<std::size_t>(c)];
        if (w == shown(c, row) && !is_second_column(w.key)) {
            int end = c + 1;
            while (end <= last && wanted[static_cast<std::size_t>(end)] == shown(end, row)) ++end;
            if (end > last) return; // the rest is right already
            if (!is_second_column(wanted[static_cast<std::size_t>(end)].key) &&
                pass_over(row, c, end, wanted)) {
                c = end - 1;
                continue;
            }
        }
        shown(c, row) = w;
        if (is_second_column(w.key)) continue; // drawn with its first column
        move_terminal_cursor(row, c);
        set_attributes(w.attributes);
        bool pair = w.key >= pair_key && w.key <= geta_key;
        if (pair && wanted[static_cast<std::size_t>(c + 1)].key == pad_key) {
            // A glyph that the terminal may draw one column wide or two:
            // blank both columns, draw it in the first, and place the cursor
            // by number afterwards, so that it ends at the second either way.
            output_ += "  ";
            terminal_column_ = 0;
            move_terminal_cursor(row, c);
            send_glyph(w);
            terminal_column_ = 0;
            continue;
        }
        send_glyph(w);
        int width = pair ? 2 : 1;
        terminal_column_ = c + width <= columns_ ? c + width : 0; // 0: wrap pending
    }
}

void terminal_console::paint_row(int row, const std::vector<shown_cell>& wanted) {
    auto want = [&](int c) { return wanted[static_cast<std::size_t>(c)]; };
    int first = 1, last = columns_;
    while (first <= columns_ && want(first) == shown(first, row)) ++first;
    if (first > columns_) return;
    while (want(last) == shown(last, row)) --last;
    // Never draw over half of a glyph: the terminal would drop the rest.
    while (first > 1 &&
           (is_second_column(want(first).key) || is_second_column(shown(first, row).key)))
        --first;
    while (last < columns_ &&
           (is_second_column(want(last + 1).key) || is_second_column(shown(last + 1, row).key)))
        ++last;
    int content_end = columns_;
    while (content_end >= 1 && want(content_end) == shown_cell{blank_key, 0}) --content_end;
    int erase_from = std::max(first, content_end + 1);
    if (last >= erase_from && columns_ - erase_from + 1 >= shortest_erase) {
        if (first < erase_from) paint_cells(row, first, erase_from - 1, wanted);
        move_terminal_cursor(row, erase_from);
        set_attributes(0);
        output_ += "\x1b[K";
        for (int c = erase_from; c <= columns_; ++c) shown(c, row) = {blank_key, 0};
    } else {
        paint_cells(row, first, last, wanted);
    }
}

// Rows that the terminal shows already, only higher or lower than where the
// program has drawn them now (a page move), are moved there with one scroll
// of a region, as curses does, so that only the rows new to the screen are
// sent. The region holds only rows drawn on since the last flush, which are
// compared and drawn in full afterwards anyway.
void terminal_console::scroll_moved_rows() {
    const std::vector<std::vector<shown_cell>>& frame = frame_;
    auto dirty = [&](int r) { return !dirty_[static_cast<std::size_t>(r)].empty(); };
    auto want = [&](int r, int c) {
        return frame[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    };
    std::vector<bool> blank_row(static_cast<std::size_t>(rows_ + 1), true);
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; dirty(r) && c <= columns_; ++c)
            if (!(want(r, c) == shown_cell{blank_key, 0})) {
                blank_row[static_cast<std::size_t>(r)] = false;
                break;
            }
    // True when the frame's row r is what the terminal shows on row from.
    auto shows = [&](int r, int from) {
        if (blank_row[static_cast<std::size_t>(r)]) return false; // blank rows come for free
        for (int c = 1; c <= columns_; ++c)
            if (!(want(r, c) == shown(c, from))) return false;
        return true;
    };
    int best_gain = 0, best_shift = 0, best_top = 0, best_bottom = 0;
    for (int first = 1; first <= rows_; ++first) {
        if (!dirty(first)) continue;
        int last = first;
        while (last < rows_ && dirty(last + 1)) ++last;
        for (int shift = first - last; shift <= last - first; ++shift) {
            if (shift == 0) continue;
            // Rows r whose content the terminal shows on row r + shift.
            int matched = 0, low = 0, high = 0;
            for (int r = std::max(first, first - shift); r <= std::min(last, last - shift); ++r) {
                if (!shows(r, r + shift)) continue;
                ++matched;
                if (low == 0) low = r;
                high = r;
            }
            if (matched == 0) continue;
            int top = shift > 0 ? low : low + shift, bottom = shift > 0 ? high + shift : high;
            int kept = 0; // rows that are right where they are and would move away
            for (int r = top; r <= bottom; ++r) kept += shows(r, r);
            if (matched - kept > best_gain) {
                best_gain = matched - kept;
                best_shift = shift;
                best_top = top;
                best_bottom = bottom;
            }
        }
        first = last;
    }
    if (best_gain < shortest_scroll) return;

    scroll_rows(best_top, best_bottom, best_shift);
    move_grid_rows(shown_, shown_rows_, shown_cell{blank_key, 0}, best_top, best_bottom,
                   best_shift);
}

void terminal_console::flush() {
    take_new_size();
    const int cursor_row = window_.top + window_.row - 1;
    const int cursor_column = std::min(window_.left + window_.column - 1, columns_);
    // Nothing to send (the key wait flushes before every look at the input).
    if (!drawn_on_ && output_.empty() && terminal_row_ == cursor_row &&
        terminal_column_ == cursor_column && region_bottom_ != 0)
        return;
    drawn_on_ = false;
    // Cursor moves by line feed need to know where the scroll region ends.
    if (region_bottom_ == 0) set_region(1, rows_);
    int rows_drawn = 0, dirty_rows = 0;
    for (int r = 1; r <= rows_; ++r) dirty_rows += !dirty_[static_cast<std::size_t>(r)].empty();
    frame_.resize(static_cast<std::size_t>(rows_ + 1));
    if (dirty_rows > rows_without_sync) {
        for (int r = 1; r <= rows_; ++r)
            if (!dirty_[static_cast<std::size_t>(r)].empty())
                render_row(r, frame_[static_cast<std::size_t>(r)]);
        scroll_moved_rows();
    }
    for (int r = 1; r <= rows_; ++r) {
        column_span& span = dirty_[static_cast<std::size_t>(r)];
        if (span.empty()) continue;
        std::vector<shown_cell>& wanted = frame_[static_cast<std::size_t>(r)];
        if (dirty_rows <= rows_without_sync) render_row(r, wanted);
        span = column_span{};
        std::size_t before = output_.size();
        paint_row(r, wanted);
        if (output_.size() != before) ++rows_drawn;
    }
    move_terminal_cursor(cursor_row, cursor_column);
    if (output_.empty()) return;
    // A row move with a row or two drawn after it is one write, small enough
    // for a terminal to take in at once; a bigger frame is made atomic.
    if (rows_drawn > rows_without_sync) {
        output_.insert(0, "\x1b[?2026h");
        output_ += "\x1b[?2026l";
    }
    write_fully(out_fd_, output_);
    output_.clear();
}

void terminal_console::suspend() {
    set_region(1, rows_); // the user's programs get the whole screen
    flush();
    lend_terminal();
    terminal_attributes_ = -1;
}

void terminal_console::resume() {
    retake_terminal();
    shown_.assign(static_cast<std::size_t>(rows_ * columns_), shown_cell{});
    terminal_row_ = terminal_column_ = 0;
    terminal_attributes_ = -1;
    region_top_ = region_bottom_ = 0; // the user's programs may have set one
}

} // namespace zeb
