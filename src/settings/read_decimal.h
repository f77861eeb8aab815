// Numbers typed by the user or written in a key file, read as "%d" reads them.
#pragma once

#include <cstdint>

namespace zeb {

// Read a number as "%d" does: leading blanks and a sign allowed, reading
// stops at the first non-digit; false when text does not begin with a number.
// A value beyond 16 bits is held at the nearest end of the range.
bool read_decimal(const char* text, std::int16_t& value);

} // namespace zeb
