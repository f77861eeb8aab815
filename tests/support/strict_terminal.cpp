// The strict terminal: a parser for ECMA-48 and the xterm private modes,
// and the screen operations with the margin rules real terminals keep.
#include "strict_terminal.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>

namespace zeb::test {

namespace {

// Columns the C library gives a character in a UTF-8 locale (East Asian
// Ambiguous characters narrow, as tmux draws them); -1 for a control.
int char_width(char32_t ch) {
    static std::array<signed char, 0x10000> cache = [] {
        std::array<signed char, 0x10000> c{};
        c.fill(-2);
        return c;
    }();
    if (ch < 0x10000 && cache[ch] != -2) return cache[ch];
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    locale_t old = uselocale(utf8);
    int w = wcwidth(static_cast<wchar_t>(ch));
    uselocale(old);
    if (ch < 0x10000) cache[ch] = static_cast<signed char>(w);
    return w;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

strict_terminal::strict_terminal(int rows, int columns) : rows_(0), columns_(0) {
    resize(rows, columns);
}

void strict_terminal::resize(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    std::vector<cell> cells(static_cast<std::size_t>(rows * columns));
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(columns, columns_); ++c)
            cells[static_cast<std::size_t>(r * columns + c)] = live_at(r, c);
    live_.cells.swap(cells);
    const bool cut = columns < columns_;
    rows_ = rows;
    columns_ = columns;
    if (cut)
        for (int r = 0; r < rows_; ++r) split_wide(r, columns_ - 1);
    // A wide character cut in two by the new edge leaves a blank.
    for (int r = 0; r < rows_ && cut; ++r)
        if (live_at(r, columns_ - 1).width == 2) live_at(r, columns_ - 1) = cell{};
    live_.cy = std::min(live_.cy, rows_ - 1);
    live_.cx = std::min(live_.cx, columns_ - 1);
    live_.wrap_pending = false;
    top_ = 0;
    bottom_ = rows_ - 1;
    synchronized_ = false;
}

strict_terminal::cell& strict_terminal::live_at(int row0, int column0) {
    return live_.cells[static_cast<std::size_t>(row0 * columns_ + column0)];
}

const strict_terminal::cell& strict_terminal::at(int row, int column) const {
    const screen& s = synchronized_ ? frozen_ : live_;
    return s.cells[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

int strict_terminal::cursor_row() const {
    return (synchronized_ ? frozen_ : live_).cy + 1;
}
int strict_terminal::cursor_column() const {
    return (synchronized_ ? frozen_ : live_).cx + 1;
}

std::string strict_terminal::row(int n) const {
    std::string text;
    if (n < 1 || n > rows_) return text;
    for (int c = 1; c <= columns_; ++c) {
        const cell& here = at(n, c);
        if (here.width == 0) continue;
        append_utf8(text, here.ch);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void strict_terminal::feed(std::string_view bytes) {
    for (unsigned char b : bytes) {
        switch (state_) {
        case state::ground:
            if (utf8_left_ > 0) {
                if ((b & 0xC0) == 0x80) {
                    utf8_ = utf8_ << 6 | (b & 0x3F);
                    if (--utf8_left_ == 0) print(utf8_);
                    continue;
                }
                utf8_left_ = 0;
                print(U'\uFFFD');
            }
            if (b == 0x1B) {
                state_ = state::escape;
                sequence_ = "\x1b";
            } else if (b < 0x20 || b == 0x7F) {
                control(b);
            } else if (b < 0x80) {
                print(b);
            } else if (b >= 0xC2 && b <= 0xF4) {
                utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                utf8_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
            } else {
                print(U'\uFFFD');
            }
            break;
        case state::escape:
            sequence_ += static_cast<char>(b);
            if (b == '[') {
                state_ = state::csi;
                params_.assign(1, -1);
                private_ = intermediate_ = 0;
            } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
                state_ = state::string;
            } else if (b >= 0x20 && b <= 0x2F) {
                state_ = state::escape_intermediate;
            } else {
                state_ = state::ground;
                escape(b);
            }
            break;
        case state::escape_intermediate: // a charset designation and the like
            sequence_ += static_cast<char>(b);
            if (b >= 0x30) state_ = state::ground;
            break;
        case state::csi:
            sequence_ += static_cast<char>(b);
            if (b >= '0' && b <= '9') {
                int& p = params_.back();
                p = (p < 0 ? 0 : p) * 10 + (b - '0');
                if (p > 100000) p = 100000;
            } else if (b == ';' || b == ':') {
                params_.push_back(-1);
            } else if (b >= 0x3C && b <= 0x3F) {
                private_ = static_cast<char>(b);
            } else if (b >= 0x20 && b <= 0x2F) {
                intermediate_ = static_cast<char>(b);
            } else if (b >= 0x40 && b <= 0x7E) {
                state_ = state::ground;
                csi(b);
            } else {
                state_ = state::ground; // a control byte breaks the sequence
                unknown_.push_back(sequence_);
            }
            break;
        case state::string:
            if (b == 0x07) state_ = state::ground;
            if (b == 0x1B) state_ = state::string_escape;
            break;
        case state::string_escape:
            state_ = b == '\\' ? state::ground : state::string;
            break;
        }
    }
}

void strict_terminal::dispute(const char* what) {
    disputes_.push_back(std::string(what) + " at row " + std::to_string(live_.cy + 1) +
                        ", column " + std::to_string(live_.cx + 1));
}

int strict_terminal::param(std::size_t i, int fallback) const {
    if (i >= params_.size() || params_[i] <= 0) return fallback;
    return params_[i];
}

// A cell about to change that holds half of a wide character: the other
// half becomes a blank, as terminals do.
void strict_terminal::split_wide(int row0, int column0) {
    cell& here = live_at(row0, column0);
    if (here.width == 2 && column0 + 1 < columns_) live_at(row0, column0 + 1) = cell{};
    if (here.width == 0 && column0 > 0) live_at(row0, column0 - 1) = cell{};
}

void strict_terminal::clear_cells(int row0, int first0, int last0) {
    first0 = std::max(first0, 0);
    last0 = std::min(last0, columns_ - 1);
    if (first0 > last0) return;
    split_wide(row0, first0);
    split_wide(row0, last0);
    cell blank{};
    blank.background = pen_.background;
    for (int c = first0; c <= last0; ++c) live_at(row0, c) = blank;
}

void strict_terminal::print(char32_t ch) {
    int width = char_width(ch);
    if (width < 0) width = 1; // shown as something, one column
    if (width == 0) return;   // combining marks are not modelled: dropped
    if (live_.wrap_pending && autowrap_) {
        live_.wrap_pending = false;
        live_.cx = 0;
        line_feed();
    }
    live_.wrap_pending = false;
    if (width == 2 && live_.cx == columns_ - 1) {
        if (!autowrap_) return;
        live_.cx = 0; // a wide character does not fit: it goes to the next row
        line_feed();
    }
    // Over the left half of a wide character terminals agree (its right
    // half goes blank); over its right half they do not.
    if (live_at(live_.cy, live_.cx).width == 0)
        dispute("a character over the right half of a wide one");
    split_wide(live_.cy, live_.cx);
    if (width == 2) split_wide(live_.cy, live_.cx + 1);
    cell c = pen_;
    c.ch = ch;
    c.width = static_cast<std::uint8_t>(width);
    live_at(live_.cy, live_.cx) = c;
    if (width == 2) {
        cell right = pen_;
        right.ch = 0;
        right.width = 0;
        live_at(live_.cy, live_.cx + 1) = right;
    }
    live_.cx += width;
    if (live_.cx >= columns_) {
        live_.cx = columns_ - 1;
        live_.wrap_pending = autowrap_;
    }
}

void strict_terminal::scroll_up(int top0, int bottom0, int n) {
    n = std::min(n, bottom0 - top0 + 1);
    for (int r = top0; r <= bottom0; ++r) {
        for (int c = 0; c < columns_; ++c) {
            if (r + n <= bottom0) {
                live_at(r, c) = live_at(r + n, c);
            } else {
                cell blank{};
                blank.background = pen_.background;
                live_at(r, c) = blank;
            }
        }
    }
}

void strict_terminal::scroll_down(int top0, int bottom0, int n) {
    n = std::min(n, bottom0 - top0 + 1);
    for (int r = bottom0; r >= top0; --r) {
        for (int c = 0; c < columns_; ++c) {
            if (r - n >= top0) {
                live_at(r, c) = live_at(r - n, c);
            } else {
                cell blank{};
                blank.background = pen_.background;
                live_at(r, c) = blank;
            }
        }
    }
}

// Cells from the cursor to the end of its row move right (count > 0) or
// left; blanks in the pen's background come in, and cells moved past the
// edge are lost. Terminals differ where that cuts a wide character: at the
// cursor, where the deleted cells end, or at the edge; and on an insert of
// more cells than stay on the row (tmux 3.3 leaves some of the cells between
// the blanks and the cells moved as they were).
void strict_terminal::shift_cells(int count) {
    const int row = live_.cy, at = live_.cx;
    const int n = std::min(count > 0 ? count : -count, columns_ - at);
    const int cut = count > 0 ? columns_ - n : at + n; // the first cell lost, or kept
    if (live_at(row, at).width == 0 || (cut < columns_ && live_at(row, cut).width == 0))
        dispute("cells inserted or deleted across a wide character");
    if (count > 0 && 2 * n > columns_ - at) dispute("more cells inserted than stay on the row");
    cell blank{};
    blank.background = pen_.background;
    auto first = live_.cells.begin() + row * columns_ + at;
    auto end = live_.cells.begin() + (row + 1) * columns_;
    if (count > 0) {
        std::copy_backward(first, end - n, end);
        std::fill(first, first + n, blank);
    } else {
        std::copy(first + n, end, first);
        std::fill(end - n, end, blank);
    }
}

void strict_terminal::line_feed() {
    if (live_.wrap_pending) dispute("a line feed while a wrap is pending");
    live_.wrap_pending = false;
    if (live_.cy == bottom_)
        scroll_up(top_, bottom_, 1);
    else if (live_.cy < rows_ - 1)
        ++live_.cy;
}

void strict_terminal::reverse_index() {
    if (live_.wrap_pending) dispute("a reverse line feed while a wrap is pending");
    live_.wrap_pending = false;
    if (live_.cy == top_)
        scroll_down(top_, bottom_, 1);
    else if (live_.cy > 0)
        --live_.cy;
}

void strict_terminal::control(unsigned char byte) {
    switch (byte) {
    case 0x07:
        ++bells_;
        break;
    case 0x08:
        if (live_.cx > 0 && !live_.wrap_pending) --live_.cx;
        live_.wrap_pending = false;
        break;
    case 0x09:
        live_.cx = std::min((live_.cx / 8 + 1) * 8, columns_ - 1);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        line_feed();
        break;
    case 0x0D:
        live_.cx = 0;
        live_.wrap_pending = false;
        break;
    default:
        break; // SO, SI and the rest show nothing
    }
}

void strict_terminal::escape(unsigned char final) {
    switch (final) {
    case 'M':
        reverse_index();
        break;
    case 'D':
        line_feed();
        break;
    case 'E':
        live_.cx = 0;
        line_feed();
        break;
    case '7': // the cursor and the pen; a pending wrap is kept by some, not by others
        if (live_.wrap_pending) dispute("a cursor saved while a wrap is pending");
        saved_ = {live_.cy, live_.cx, pen_};
        break;
    case '8':
        if (!saved_) {
            dispute("a cursor restored that was never saved");
            break;
        }
        live_.cy = std::min(saved_->cy, rows_ - 1);
        live_.cx = std::min(saved_->cx, columns_ - 1);
        pen_ = saved_->pen;
        live_.wrap_pending = false;
        break;
    case '=': // keypad modes: the keyboard's business
    case '>':
    case '\\':
        break;
    default:
        unknown_.push_back(sequence_);
        break;
    }
}

void strict_terminal::set_private_mode(int mode, bool on) {
    switch (mode) {
    case 7:
        autowrap_ = on;
        if (!on) live_.wrap_pending = false;
        break;
    case 2026:
        if (on && !synchronized_) frozen_ = live_;
        synchronized_ = on;
        break;
    case 1:    // cursor keys, the keyboard's business
    case 12:   // a blinking cursor
    case 25:   // the cursor shown
    case 1004: // focus reports
    case 2004: // bracketed paste
        break;
    default:
        unknown_.push_back(sequence_);
        break;
    }
}

void strict_terminal::csi(unsigned char final) {
    const int n = param(0, 1);
    screen& s = live_;
    if (private_ == '?') {
        if (final == 'h' || final == 'l') {
            for (std::size_t i = 0; i < params_.size(); ++i)
                set_private_mode(params_[i], final == 'h');
        } else {
            unknown_.push_back(sequence_);
        }
        return;
    }
    if (private_ != 0 || intermediate_ != 0) {
        unknown_.push_back(sequence_);
        return;
    }
    if (s.wrap_pending &&
        std::string_view("ABdKJLMXP@").find(static_cast<char>(final)) != std::string_view::npos)
        dispute("a move up or down, an erase or a row operation while a wrap is pending");
    const bool cursor_moves = final != 'm' && final != 'K' && final != 'J';
    if (cursor_moves) s.wrap_pending = false;
    switch (final) {
    case 'A': // up, to the top margin from inside the region or below it
        s.cy = std::max(s.cy - n, s.cy >= top_ ? top_ : 0);
        break;
    case 'B': // down, to the bottom margin from inside the region or above it
        s.cy = std::min(s.cy + n, s.cy <= bottom_ ? bottom_ : rows_ - 1);
        break;
    case 'C':
        s.cx = std::min(s.cx + n, columns_ - 1);
        break;
    case 'D':
        s.cx = std::max(s.cx - n, 0);
        break;
    case 'G':
        s.cx = std::min(n, columns_) - 1;
        break;
    case 'd':
        s.cy = std::min(n, rows_) - 1;
        break;
    case 'H':
    case 'f':
        s.cy = std::min(param(0, 1), rows_) - 1;
        s.cx = std::min(param(1, 1), columns_) - 1;
        break;
    case 'K': {
        const int mode = param(0, 0);
        if (mode == 0) clear_cells(s.cy, s.cx, columns_ - 1);
        if (mode == 1) clear_cells(s.cy, 0, s.cx);
        if (mode == 2) clear_cells(s.cy, 0, columns_ - 1);
        break;
    }
    case 'J': {
        const int mode = param(0, 0);
        if (mode == 0) {
            clear_cells(s.cy, s.cx, columns_ - 1);
            for (int r = s.cy + 1; r < rows_; ++r) clear_cells(r, 0, columns_ - 1);
        } else if (mode == 1) {
            for (int r = 0; r < s.cy; ++r) clear_cells(r, 0, columns_ - 1);
            clear_cells(s.cy, 0, s.cx);
        } else if (mode == 2) {
            for (int r = 0; r < rows_; ++r) clear_cells(r, 0, columns_ - 1);
        } else {
            unknown_.push_back(sequence_);
        }
        break;
    }
    case 'L': // rows from the cursor's to the bottom margin; the cursor stays
    case 'M':
        if (s.cy >= top_ && s.cy <= bottom_) {
            if (final == 'L')
                scroll_down(s.cy, bottom_, n);
            else
                scroll_up(s.cy, bottom_, n);
        } else {
            // xterm does nothing, tmux moves the rows down to the screen's
            // bottom.
            dispute("insert or delete row outside the scroll region");
        }
        break;
    case '@': // blanks in at the cursor, the rest of the row to the right
    case 'P': // cells out at the cursor, the rest of the row to the left
        shift_cells(final == '@' ? n : -n);
        break;
    case 'r': { // a region of two rows at least; the cursor goes home
        const int top = param(0, 1), bottom = std::min(param(1, rows_), rows_);
        if (top < bottom) {
            top_ = top - 1;
            bottom_ = bottom - 1;
            s.cy = s.cx = 0;
        }
        break;
    }
    case 'm':
        sgr();
        break;
    case 'h':
    case 'l':
    case 'n': // status reports are not answered
    case 'c':
    case 't':
        break;
    default:
        unknown_.push_back(sequence_);
        break;
    }
}

void strict_terminal::sgr() {
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const int p = params_[i] < 0 ? 0 : params_[i];
        auto extended = [&](int& colour) {
            if (i + 2 < params_.size() && params_[i + 1] == 5) {
                colour = params_[i + 2];
                i += 2;
            } else if (i + 4 < params_.size() && params_[i + 1] == 2) {
                colour = -2;
                i += 4;
            }
        };
        if (p == 0) {
            pen_ = cell{};
        } else if (p == 1) {
            pen_.bold = true;
        } else if (p == 22) {
            pen_.bold = false;
        } else if (p == 7) {
            pen_.reverse = true;
        } else if (p == 27) {
            pen_.reverse = false;
        } else if (p >= 30 && p <= 37) {
            pen_.foreground = p - 30;
        } else if (p == 38) {
            extended(pen_.foreground);
        } else if (p == 39) {
            pen_.foreground = -1;
        } else if (p >= 40 && p <= 47) {
            pen_.background = p - 40;
        } else if (p == 48) {
            extended(pen_.background);
        } else if (p == 49) {
            pen_.background = -1;
        } else if (p >= 90 && p <= 97) {
            pen_.foreground = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen_.background = p - 100 + 8;
        }
    }
}

std::string screen_text(const strict_terminal& t) {
    std::string text;
    for (int n = 1; n <= t.rows(); ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", n);
        text += number + t.row(n) + "\n";
    }
    text +=
        "cursor " + std::to_string(t.cursor_row()) + "," + std::to_string(t.cursor_column()) + "\n";
    return text;
}

} // namespace zeb::test
