// The messages of reading a file and of the notices at opening, on standard
// output, placed so that all of each shows whatever the screen's width and
// the name's length: above all the question at its end and the cursor after
// it, where the reply is typed.
#pragma once

#include <string>
#include <string_view>

namespace zeb {

// name as a message shows it, when the rest of the message takes
// other_columns of a row: whole when both fit on one row with a column left
// for the cursor; otherwise its start and its end with "..." between them,
// never half of a double-byte character, and never shorter than 12 columns
// of a row (show_message then breaks the message at its spaces).
std::string name_that_fits(const char* name, int other_columns);

// Go to the start of the next row, unless the cursor stands at the start of
// one already.
void begin_row();

// Write message at the cursor: on the cursor's row when all of it fits
// there with a column left for the cursor, else from the start of the next
// row, and broken at its spaces where it is longer than a row. The rest of
// its last row is cleared.
void show_message(std::string_view message);

} // namespace zeb
