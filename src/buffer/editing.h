// Changes to the current line and to the lines around the cursor: inserting
// a byte, deleting characters (joining the next line at a line end), and
// splitting the line at the cursor. Every line keeps its '\n', at most 78
// bytes before it and NUL at index 79.
#pragma once

#include "buffer/line_store.h"

#include <cstdint>

namespace zeb {

constexpr int full_line_length = max_line_bytes + 1; // 78 bytes and the '\n'

// The bytes the current line can still take: 78 less the bytes before its
// '\n'. An insertion of more than this is refused by its caller.
int line_room();

// Insert byte b at cursor_col of the current line (at its '\n' when the
// column lies past it); the cursor does not move. Returns 0, or line_full
// with nothing changed: no byte is ever pushed off a line's end.
int insert_char(char b);

// Delete count characters at the cursor, a double-byte character whole (from
// its second byte the cursor first moves back onto its first byte). At a '\n'
// the next line is joined on; the joined line goes to the delete ring as a
// one-line group when it fits whole. Returns 1 when any step met a line end,
// else 0; count <= 0 does nothing. A join that finds no memory for its group
// stops there: no_memory, with the steps before it done and the two lines as
// they were.
int delete_chars(std::int16_t count);

// End a text that is too long for a line after its first 78 bytes, or
// after 77 when the 78th is the first byte of a double-byte character, which
// then goes with the bytes cut off:
//   "...wxyz..."    ->  "...wxy\n"   (78 kept)
//   "...wx<K1 K2>"  ->  "...wx\n"    (77 kept)
// text holds at least 80 bytes and no '\n' among its first 78. Returns the
// bytes kept; the '\n' and NUL follow them.
int cut_to_line(char* text);

// Append src to dst, a line text whose '\n' is already gone. Returns 0 when
// it fits whole; otherwise dst keeps the first 78 bytes of the joined text
// (77 when the 78th would start a double-byte character) and a '\n', and 1.
int join_text(char* dst, const char* src);

// Split the current line at cursor_col: the bytes from the cursor on become
// a new line below, which becomes current at column 0. Returns 0, or with
// nothing changed no_memory (no record) or store_full (the text holds
// max_store_lines).
int split_line();

} // namespace zeb
