// A console that draws into a grid of cells only: the tests' screen. It has
// exactly the semantics of the terminal console, without a terminal.
#pragma once

#include "platform/console.h"

#include <string>
#include <vector>

namespace zeb {

class virtual_console : public console {
  public:
    explicit virtual_console(int rows = 25, int columns = 80);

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
    void flush() override {}
    using console::write;

    // What the tests look at. Rows and columns are 1-based screen coordinates.
    // The CP932 bytes of a whole screen row, a blank cell as a space.
    std::string row_bytes(int row) const;
    // The same row without its trailing blanks.
    std::string row_trimmed(int row) const;
    text_colour colour_at(int column, int row) const;
    int cursor_column() const; // screen column of the cursor
    int cursor_row() const;    // screen row of the cursor
    void resize(int rows, int columns);

    // Counts of the operations that move rows, and of whole-window clears.
    int rows_inserted = 0;
    int rows_deleted = 0;
    int windows_cleared = 0;

  private:
    struct cell {
        char byte = ' ';
        text_colour colour = text_colour::normal;
    };
    cell& at(int column, int row);
    const cell& at(int column, int row) const;
    void put_byte(char byte);
    int rows_, columns_;
    text_window window_; // the window and the cursor in it
    text_colour colour_ = text_colour::normal;
    std::vector<cell> cells_;
    stream_colours streams_; // the standard streams' colours
};

} // namespace zeb
