// Text from outside (a file name, a path) as it may be written to a
// terminal that nobody draws for: on the error output once the editor has
// given the terminal back, or before it took it.
#pragma once

#include "platform/fixed_text.h"

#include <string>
#include <string_view>

namespace zeb {

// Control bytes (C0, DEL and the C1 controls), bytes that are not part of a
// well-formed UTF-8 character, and the backslash itself are written as
// \xNN; everything else stands for itself. A hostile name can then neither
// act on the terminal (ESC, BEL, a query whose reply the terminal would
// type) nor hide what it holds.
std::string printable(std::string_view text);

// The same, appended to out without allocating memory (async-signal-safe);
// a character or stand-in that does not fit whole is left out.
void add_printable(fixed_text& out, std::string_view text);

} // namespace zeb
