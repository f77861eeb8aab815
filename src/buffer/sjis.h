// The byte classes of Shift-JIS text, as every part that moves the cursor or
// cuts a line needs them. A line carries no marks of its own: the class of a
// position follows from the bytes before it, so it is found from byte 0 on.
#pragma once

#include <cstdint>

namespace zeb {

constexpr int single_byte = 0; // a one-byte character, the '\n', or past the end
constexpr int first_byte = 1;  // the first byte of a double-byte character
constexpr int second_byte = 2; // the second byte of a double-byte character

// The class of the byte at pos (0 or more) of a line's NUL-terminated text:
// single_byte, first_byte or second_byte. A byte directly after a first byte
// is a second byte whatever its value. The '\n', the NUL and any position
// past the '\n' are single_byte. Reads the text only.
int char_kind(const char* text, std::int16_t pos);

} // namespace zeb
