// Cursor motion by steps: up, down, right and left. The cursor never rests on
// the second byte of a double-byte character; right and left wrap between
// lines at the line ends. Each line passed moves window_row by one and leaves
// screen_row alone: the window catches up after the key.
#pragma once

#include <cstdint>

namespace zeb {

// Move up (down) count lines, stopping at line 0 (the last line). The byte
// column is kept, even past the end of a shorter line, except that a column
// on a second byte moves back onto its first byte. count <= 0 does nothing.
void cursor_up(std::int16_t count);
void cursor_down(std::int16_t count);

// A column on the second byte of a double-byte character moves back onto its
// first byte; any other column stays. A vertical step ends with it, and the
// key loop calls it before every key, since a jump, a search that lands on
// another line and a line deletion keep the column too: the cursor never
// stands inside a kanji, and what is typed next goes before it, not into it.
void keep_off_second_byte();

// Move right count characters. The '\n' is a cursor position of its own (the
// line end); a step from it goes to column 0 of the next line. Stops at the
// end of the last line.
void cursor_right(std::int16_t count);

// Move left count characters. A column left past the line end comes back to
// the '\n' in one step; a step from column 0 goes to the '\n' of the line
// above. Stops at column 0 of line 0.
void cursor_left(std::int16_t count);

} // namespace zeb
