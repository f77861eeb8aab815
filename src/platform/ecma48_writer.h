// The escape sequences the terminal console sends, built into one buffer,
// with what the terminal's cursor, colours and scroll region are after them.
// Every sequence the program sends to draw is one of these:
//
//   CSI row ; column H   CUP  cursor to a row and column (either left out when 1)
//   CSI n A / CSI n B    CUU / CUD  cursor up / down n rows (n left out when 1)
//   CSI n C / CSI n D    CUF / CUB  cursor right / left n columns
//   CSI n G              CHA  cursor to column n
//   CR, LF               column 1; a row down (at the region's bottom: a scroll)
//   BS                   a column left (never from a pending wrap)
//   HT                   to the next tab stop, or the right margin past the
//                        last: terminals start with one every eight columns
//                        (9, 17, ...), as curses takes it of xterm's kind,
//                        and the program never sets any
//   ESC M                RI   a row up (at the region's top: a scroll down)
//   CSI top ; bottom r   DECSTBM  the scroll region (CSI r: the whole screen)
//   CSI n M / CSI n L    DL / IL  delete / insert n rows at the cursor
//   CSI K                EL   erase to the end of the row
//   CSI n @ / CSI n P    ICH / DCH  insert / delete n blank cells at the
//                        cursor, moving the rest of the row right / left
//   CSI m, CSI 0;33;31;7 m   SGR  plain, or yellow / red and reverse video
//   CSI ? 2026 h / l     a synchronized update begins / ends
//   ESC 7 / ESC 8        DECSC / DECRC  the cursor saved / taken back there
//                        (within one frame, with the same colours at both)
//
// and the glyphs of characters, in the terminal's charset. Rows and columns
// are 1-based; 0 means "not known". (The modes given back when the program
// ends or lends the terminal are terminal.h's; the keypad mode is the key
// decoder's.)
#pragma once

#include <cstdint>
#include <string>

namespace zeb {

// Attribute bits of a cell as the terminal shows it: the text_colour in the
// low two bits, and reverse video.
constexpr std::uint8_t reverse_attribute = 4;

// A cursor motion, built without taking memory: at most a position by number
// and a few steps.
class motion_bytes {
  public:
    void append(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes_[length_++] = bytes[i];
    }
    void append(std::size_t count, char byte) {
        for (std::size_t i = 0; i < count; ++i) bytes_[length_++] = byte;
    }
    motion_bytes& operator+=(char byte) {
        bytes_[length_++] = byte;
        return *this;
    }
    motion_bytes& operator+=(const char* text) {
        while (*text) bytes_[length_++] = *text++;
        return *this;
    }
    motion_bytes& operator+=(const motion_bytes& other) {
        append(other.data(), other.size());
        return *this;
    }
    const char* data() const { return bytes_; }
    std::size_t size() const { return length_; }

  private:
    char bytes_[48];
    std::size_t length_ = 0;
};

// A column that terminals start with a tab stop at.
constexpr bool is_tab_stop(int column) {
    return column > 1 && (column - 1) % 8 == 0;
}

// The first tab stop at or right of column; 1 for column 1.
constexpr int tab_stop_from(int column) {
    return (column + 6) / 8 * 8 + 1;
}

// The last tab stop left of column; 1 when there is none.
constexpr int tab_stop_before(int column) {
    return (column - 2) / 8 * 8 + 1;
}

// The tabs from column from to column to, right of it, a tab stop or the
// right margin: one for each tab stop between them, and one to reach it.
constexpr int tabs_to(int from, int to) {
    const int stops_between = (to - 2) / 8 - (from - 1) / 8;
    return (stops_between > 0 ? stops_between : 0) + 1;
}

class ecma48_writer {
  public:
    // A terminal of rows x columns, of which nothing is known.
    void reset(int rows, int columns);
    // Nothing is known of the cursor, the colours or the scroll region (a
    // shell ran, or the size changed); the buffer is kept.
    void forget();
    // Nothing is known of the colours.
    void forget_attributes() { attributes_ = -1; }

    std::string& output() { return output_; }
    bool empty() const { return output_.empty(); }
    int row() const { return row_; }
    int column() const { return column_; }
    bool region_known() const { return region_bottom_ != 0; }
    bool attributes_are(int attributes) const { return attributes_ == attributes; }

    // The shortest sequence that takes the cursor from where it is to row,
    // column; nothing is sent.
    motion_bytes cursor_motion(int row, int column) const;
    // Send that sequence (nothing when the cursor is there already).
    void move_cursor(int row, int column) {
        if (row_ != row || column_ != column) send_motion(row, column);
    }
    // The terminal's cursor is at row, column after text sent (column 0: not
    // known, or a wrap pending).
    void cursor_is_at(int row, int column) {
        row_ = row;
        column_ = column;
    }
    // The scroll region becomes rows top..bottom (it moves the cursor home).
    void set_region(int top, int bottom);
    // Rows top..bottom move up (count > 0) or down by count rows, and blank
    // rows come in, by line feeds in a region of exactly those rows or by
    // deleting or inserting rows in one that ends at bottom.
    void scroll_rows(int top, int bottom, int count);
    // The colour and reverse video of the text that follows.
    void set_attributes(std::uint8_t attributes) {
        if (attributes_ != attributes) send_attributes(attributes);
    }
    // Erase from the cursor to the end of its row, in plain colours.
    void erase_to_end_of_row();
    // The cells from the cursor to the end of its row move right (count > 0)
    // or left by count columns; plain blanks come in where they left.
    void shift_cells(int count);
    // The size of the sequence that shifts cells by count (not 0).
    static constexpr int shift_size(int count) {
        const int n = count > 0 ? count : -count;
        return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : 6;
    }
    // Bytes shown as they are: glyphs, and blanks.
    void text(const char* bytes, std::size_t count) { output_.append(bytes, count); }
    // What is in the buffer becomes one synchronized update.
    void make_atomic();
    // The cursor is where the frame being built is to leave it. Should the
    // frame go on elsewhere, end_at can take it back here by ESC 8, with an
    // ESC 7 put in at this point.
    void mark_return();
    // The cursor to row, column at the end of a frame: back to the place
    // marked, where that is shorter than a move and the colours are still
    // the ones it was marked with (so that a terminal restoring them or not
    // shows the same), else by a move. The mark is used up.
    void end_at(int row, int column);

  private:
    bool vertical_step_stays(int from, int to) const;
    void send_motion(int row, int column);
    void send_attributes(std::uint8_t attributes);
    motion_bytes work_out_motion(int row, int column) const;

    int rows_ = 0, columns_ = 0;
    std::string output_;
    int row_ = 0, column_ = 0;                         // the cursor; 0: not known
    int attributes_ = -1;                              // -1: not known
    int region_top_ = 0, region_bottom_ = 0;           // 0: not known
    int last_scroll_top_ = 0, last_scroll_bottom_ = 0; // the rows scrolled last
    // The motion worked out last, and what it was worked out for: a cell run
    // weighed against a move is often followed by that move.
    struct remembered_motion {
        int from_row = -1, from_column = -1, top = -1, bottom = -1, row = -1, column = -1;
        motion_bytes bytes;
    };
    mutable remembered_motion last_motion_;
    // Where the cursor was marked for the end of the frame; row 0: no mark.
    struct return_mark {
        std::size_t offset = 0; // in output_, where the ESC 7 goes
        int row = 0, column = 0, attributes = -1;
    } mark_;
};

} // namespace zeb
