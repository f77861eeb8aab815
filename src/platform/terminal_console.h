// The console on a real terminal (ECMA-48). The program draws into the cell
// grid, exactly as on virtual_console; the terminal console keeps a second
// grid of what the terminal shows now, and flush() sends only the
// difference, in one write. Rows that the program inserts or deletes move on
// the terminal at once (CSI L / CSI M), so that scrolling costs a few bytes;
// the sequences themselves are ecma48_writer's.
//
// Every byte column is a screen column: a double-byte character takes two
// columns whatever width the terminal gives its glyph, a character with no
// glyph (a lead byte with a byte after it that is no trail byte included)
// shows as the geta mark, and every byte that is not a character of its own
// (control bytes, 0x80, 0xA0, 0xFD-0xFF, a lead byte with nothing after it)
// shows as one reverse-video "?". No byte of the text reaches the terminal
// as a control character.
#pragma once

#include "platform/cell_grid.h"
#include "platform/ecma48_writer.h"

#include <cstdint>
#include <vector>

namespace zeb {

class terminal_console : public cell_grid {
  public:
    // Draw on the terminal behind out_fd, of rows x columns cells. Nothing is
    // sent before the first flush. What the terminal shows is unknown at
    // first, so each row is drawn whole the first time the program draws on
    // it. When follow_size is set, a change of the terminal's size is taken
    // in by size() and flush().
    terminal_console(int out_fd, int rows, int columns, bool follow_size = false);

    screen_size size() override;
    void flush() override;
    // Flush, and give the terminal its user's mode (for a shell).
    void suspend() override;
    // Raw mode again. What the terminal shows is unknown now: every row the
    // program draws on afterwards is drawn whole, and a row it leaves alone
    // keeps what the shell left there.
    void resume() override;
    void forget_screen() override { repaint_all(); }

    // The terminal has a new size: the drawing is kept where it fits, and
    // every row is drawn again. A window of the whole screen becomes the
    // whole new screen; a smaller one, and the cursor, are kept where they
    // fit.
    void resize(int rows, int columns);

    // Forget what the terminal shows and draw every row again at the next
    // flush.
    void repaint_all();

  private:
    struct shown_cell {
        std::uint32_t key = 0; // which glyph; 0: unknown
        std::uint8_t attributes = 0;
        bool operator==(const shown_cell&) const = default;
    };

    void rows_moved(int top, int bottom, bool insert) override;
    column_span render_row(int row, std::vector<shown_cell>& out);
    bool scroll_moved_rows();
    bool paint_row(int row, const std::vector<shown_cell>& wanted, column_span span);
    bool paint_cells(int row, int first, int last, const std::vector<shown_cell>& wanted);
    void send_glyph(const shown_cell& wanted);
    int pass_over(int row, int first, int end, const std::vector<shown_cell>& wanted) const;
    int bytes_after_shift(int row, int at, int shift, int content_end, int shown_end,
                          const std::vector<shown_cell>& wanted, int limit) const;
    // Cells of a row from column at on moved right (count > 0) or left.
    struct cell_shift {
        int at = 0, count = 0;
    };
    cell_shift find_shift(int row, int first, int last,
                          const std::vector<shown_cell>& wanted) const;
    void apply_shift(int row, cell_shift shift);
    void take_new_size();
    void follow_grid_size();
    shown_cell& shown(int column, int row);
    const shown_cell& shown(int column, int row) const;

    int out_fd_;
    bool follow_size_;
    unsigned size_changes_seen_ = 0; // the terminal's size changes taken in
    // What the terminal shows; shown_rows_[r] is where screen row r is
    // stored, so that moving rows moves no cells.
    std::vector<shown_cell> shown_;
    std::vector<int> shown_rows_;
    std::vector<std::vector<shown_cell>> frame_; // the rows of the frame being sent
    std::vector<column_span> frame_spans_;       // the columns of each worked out
    // frame_in_step_[r]: frame_[r] holds what the terminal shows of row r, as
    // a row is left when it has been painted, until the terminal's rows move
    // or are forgotten; only the columns drawn on need working out then.
    std::vector<char> frame_in_step_;
    void frame_out_of_step(int top, int bottom);
    std::vector<std::uint64_t> wanted_hashes_, shown_hashes_; // by row, for the scroll finder
    bool rows_moved_ = false; // the program moved rows since the last flush
    // Not sent yet: row moves (already in shown_), then a frame.
    ecma48_writer writer_;
};

} // namespace zeb
