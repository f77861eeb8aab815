// The console on a real terminal (ECMA-48). It keeps two grids: what the
// program drew (CP932 bytes with their colour, exactly as virtual_console
// does) and what the terminal shows now. flush() sends only the difference,
// in one write; rows that the program inserts or deletes move on the
// terminal at once (CSI L / CSI M), so that scrolling costs a few bytes.
//
// Every byte column is a screen column: a double-byte character takes two
// columns whatever width the terminal gives its glyph, a character with no
// glyph shows as the geta mark, and every byte that is not a character of its
// own (control bytes, 0x80, 0xA0, 0xFD-0xFF, a lead byte without its trail)
// shows as one reverse-video "?". No byte of the text reaches the terminal
// as a control character.
#pragma once

#include "platform/console.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeb {

struct glyph;

class terminal_console : public console {
  public:
    // Draw on the terminal behind out_fd, of rows x columns cells. Nothing is
    // sent before the first flush. What the terminal shows is unknown at
    // first, so each row is drawn whole the first time the program draws on
    // it. When follow_size is set, a change of the terminal's size
    // (terminal_resized) is taken in by size() and flush().
    terminal_console(int out_fd, int rows, int columns, bool follow_size = false);

    screen_size size() override;
    void set_window(int left, int top, int right, int bottom) override;
    void move_to(int column, int row) override;
    void cursor(int& column, int& row) override;
    void write(const char* bytes, std::size_t count) override;
    void clear_window() override;
    void clear_to_end_of_row() override;
    void insert_row() override;
    void delete_row() override;
    void write_stream(const char* bytes, std::size_t count) override;
    void flush() override;
    // Flush, and give the terminal its user's mode (for a shell).
    void suspend() override;
    // Raw mode again. What the terminal shows is unknown now: every row the
    // program draws on afterwards is drawn whole, and a row it leaves alone
    // keeps what the shell left there.
    void resume() override;
    void forget_screen() override { repaint_all(); }
    using console::write;

    // The terminal has a new size: the drawing is kept where it fits, and
    // every row is drawn again. A window of the whole screen becomes the
    // whole new screen; a smaller one, and the cursor, are kept where they
    // fit.
    void resize(int rows, int columns);

    // Forget what the terminal shows and draw every row again at the next
    // flush.
    void repaint_all();

  private:
    struct cell {
        char byte = ' ';
        text_colour colour = text_colour::normal;
        std::uint8_t role = 0; // single, or lead / trail of a pair written together
        bool operator==(const cell&) const = default;
    };
    struct shown_cell {
        std::uint32_t key = 0; // which glyph; 0: unknown
        std::uint8_t attributes = 0;
        bool operator==(const shown_cell&) const = default;
    };

    cell& at(int column, int row);
    void unpair(int column, int row);
    void blank(int column, int row);
    void put_byte(char byte);
    void put_run(const char* bytes, int count);
    void mark(int row, int first, int last);
    void move_rows(bool insert);
    template <typename grid_cell>
    void move_grid_rows(std::vector<grid_cell>& grid, std::vector<int>& rows,
                        const grid_cell& blank_cell, int top, int bottom, int count);
    void render_row(int row, std::vector<shown_cell>& out);
    void scroll_moved_rows();
    void paint_row(int row, const std::vector<shown_cell>& wanted);
    void paint_cells(int row, int first, int last, const std::vector<shown_cell>& wanted);
    static const glyph* glyph_of(const shown_cell& cell);
    void send_glyph(const shown_cell& wanted);
    bool pass_over(int row, int first, int end, const std::vector<shown_cell>& wanted) const;
    bool vertical_step_stays(int from, int to) const;
    std::string cursor_motion(int row, int column) const;
    void move_terminal_cursor(int row, int column);
    void set_region(int top, int bottom);
    void scroll_rows(int top, int bottom, int count);
    void set_attributes(std::uint8_t attributes);
    void take_new_size();
    shown_cell& shown(int column, int row);

    int out_fd_;
    bool follow_size_;
    int rows_, columns_;
    text_window window_;                 // the window and the cursor in it
    int last_column_ = 0, last_row_ = 0; // where the last byte was written
    text_colour colour_ = text_colour::normal;
    // Both grids keep their rows in any order: cell_rows_[r] and
    // shown_rows_[r] are where screen row r is stored, so that moving rows
    // moves no cells.
    std::vector<cell> cells_;
    std::vector<shown_cell> shown_;
    std::vector<int> cell_rows_, shown_rows_;
    // The columns of a row drawn on since the last flush. Outside them the
    // terminal shows what the program drew, unless it shows the row's
    // first cell as unknown: then nothing of the row is known.
    struct column_span {
        int first = 1 << 30, last = 0; // none
        bool empty() const { return first > last; }
    };
    std::vector<column_span> dirty_;
    bool drawn_on_ = true;                       // a row marked since the last flush
    std::vector<std::vector<shown_cell>> frame_; // the rows of the frame being sent
    stream_colours streams_;                     // the standard streams' colours
    std::string output_; // not sent yet: row moves (already in shown_), then a frame
    int terminal_row_ = 0, terminal_column_ = 0;       // 0: not known
    int terminal_attributes_ = -1;                     // -1: not known
    int region_top_ = 0, region_bottom_ = 0;           // the scroll region; 0: not known
    int last_scroll_top_ = 0, last_scroll_bottom_ = 0; // the rows scrolled last
};

} // namespace zeb
