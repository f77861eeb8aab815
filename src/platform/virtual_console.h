// A console that draws into a cell grid only: the tests' screen. It draws
// exactly as the terminal console does, without a terminal.
#pragma once

#include "platform/cell_grid.h"

#include <string>

namespace zeb {

class virtual_console : public cell_grid {
  public:
    explicit virtual_console(int rows = 25, int columns = 80);

    void clear_window() override;
    void insert_row() override;
    void delete_row() override;
    void flush() override { forget_drawing(); }

    // What the tests look at. Rows and columns are 1-based screen coordinates.
    // The CP932 bytes of a whole screen row, a blank cell as a space.
    std::string row_bytes(int row) const;
    // The same row without its trailing blanks.
    std::string row_trimmed(int row) const;
    text_colour colour_at(int column, int row) const;
    int cursor_column() const; // screen column of the cursor
    int cursor_row() const;    // screen row of the cursor
    // A blank screen of rows x columns, the window all of it.
    void resize(int rows, int columns);

    // Counts of the operations that move rows, and of whole-window clears.
    int rows_inserted = 0;
    int rows_deleted = 0;
    int windows_cleared = 0;
};

} // namespace zeb
