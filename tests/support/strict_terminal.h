// A screen model of a terminal that is as strict as the real ones (xterm,
// tmux) about the sequences the editor's console sends: cursor moves up and
// down stop at the margins of the scroll region, a line feed at the bottom
// margin scrolls the region, insert and delete row act only inside it,
// inserting or deleting cells moves the rest of the row, the cursor saved
// (with the pen) comes back where it was,
// setting the region homes the cursor, the last column leaves a wrap
// pending, and UTF-8 text takes the columns that the C library's East Asian
// widths give it. A test compares it with tmux, so that it cannot drift from
// what users see.
//
// Rows and columns are 1-based, as on the editor's console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::test {

class strict_terminal {
  public:
    struct cell {
        char32_t ch = U' ';     // 0 in the right half of a wide character
        std::uint8_t width = 1; // 2: a wide character starts here; 0: its right half
        int foreground = -1;    // palette index, -1 default, -2 direct colour
        int background = -1;
        bool reverse = false;
        bool bold = false;
        bool operator==(const cell&) const = default;
    };

    strict_terminal(int rows, int columns);

    // The program's output, in any pieces.
    void feed(std::string_view bytes);
    // A new size: cells are kept where they fit, the cursor is clipped, the
    // scroll region becomes the whole screen.
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // What a user sees: while a synchronized update is open, the screen as it
    // was when the update began.
    const cell& at(int row, int column) const;
    // Row n as UTF-8, trailing blanks dropped, a wide character once.
    std::string row(int n) const;
    // The cursor; a pending wrap leaves it on the last column.
    int cursor_row() const;
    int cursor_column() const;
    bool wrap_pending() const { return live_.wrap_pending; }
    int scroll_top() const { return top_ + 1; }
    int scroll_bottom() const { return bottom_ + 1; }
    int bells() const { return bells_; }
    // Control sequences this model does not know, as they were sent (the
    // editor's console never sends one; a shell command may).
    const std::vector<std::string>& unknown_sequences() const { return unknown_; }
    // What was sent that real terminals do not agree on (insert or delete
    // row outside the scroll region, an erase or a move up or down while a
    // wrap is pending, a character over the right half of a wide one, cells
    // inserted or deleted across one, a cursor saved while a wrap is pending
    // or restored without one saved): a program that
    // sends it shows different screens on different terminals.
    const std::vector<std::string>& disputes() const { return disputes_; }

  private:
    struct screen {
        std::vector<cell> cells;
        int cy = 0, cx = 0; // 0-based
        bool wrap_pending = false;
    };
    cell& live_at(int row0, int column0);
    void print(char32_t ch);
    void clear_cells(int row0, int first0, int last0);
    void split_wide(int row0, int column0);
    void line_feed();
    void reverse_index();
    void scroll_up(int top0, int bottom0, int n);
    void scroll_down(int top0, int bottom0, int n);
    void shift_cells(int count);
    void control(unsigned char byte);
    void escape(unsigned char final);
    void csi(unsigned char final);
    void sgr();
    void set_private_mode(int mode, bool on);
    int param(std::size_t i, int fallback) const;

    int rows_, columns_;
    screen live_, frozen_;
    bool synchronized_ = false;
    int top_ = 0, bottom_ = 0; // scroll region, 0-based inclusive
    bool autowrap_ = true;
    cell pen_{};
    // What ESC 7 saved (DECSC): the cursor and the pen.
    struct saved_cursor {
        int cy, cx;
        cell pen;
    };
    std::optional<saved_cursor> saved_;
    int bells_ = 0;
    std::vector<std::string> unknown_;
    std::vector<std::string> disputes_;
    void dispute(const char* what);

    enum class state { ground, escape, escape_intermediate, csi, string, string_escape };
    state state_ = state::ground;
    std::string sequence_; // the control sequence being read
    std::vector<int> params_;
    char private_ = 0;      // '?', '>', '<' or '=' before the parameters
    char intermediate_ = 0; // the last intermediate byte
    char32_t utf8_ = 0;
    int utf8_left_ = 0;
};

// The screen as numbered rows and the cursor, for failure messages.
std::string screen_text(const strict_terminal& t);

} // namespace zeb::test
