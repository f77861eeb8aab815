// The coloured out-of-memory message, on standard output at the cursor.
#include "screen/no_memory.h"

#include "platform/console.h"

namespace zeb {

void report_no_memory(std::int16_t severity) {
    console& screen = the_console();
    screen.move_to(3, 2);
    screen.stream_printf("%s", severity == 0
                                   ? "\x1b[33mNo more memory / malloc failed. ok?\x1b[m "
                                   : "\x1b[31mNo more memory / malloc failed. ok?\x1b[m ");
}

} // namespace zeb
