// Finding a text in the line store, forward or backward from the cursor. The
// comparison is plain and byte by byte (case counts), and a match begins only
// where a character begins: never on the second byte of a double-byte
// character, which would find half of a kanji. Neither direction wraps.
#pragma once

#include <cstdint>

namespace zeb {

// The first place in s where pat begins at a character start, or nullptr.
// Both NUL-terminated; s starts a character (a line's text), and a line's
// '\n' takes part like any byte.
const char* find_in_line(const char* s, const char* pat);

// Search the rest of the current line after the cursor, then every line
// below, in order. Returns the line index of the match with cursor_col on its
// first byte, or -1 (also for an empty pat) with cursor_col unchanged.
std::int16_t search_forward(const char* pat);

// Search the rest of the current line after the cursor, then the lines above,
// nearest first; in a line above, the leftmost match counts. Returns as
// search_forward does.
std::int16_t search_backward(const char* pat);

} // namespace zeb
