// The coloured messages of a refused edit, on standard output at the cursor.
#include "screen/store_messages.h"

#include "buffer/line_store.h"
#include "platform/console.h"

namespace zeb {

void report_no_memory(std::int16_t severity) {
    console& screen = the_console();
    screen.move_to(3, 2);
    // Written as it stands: a failing operation may repeat it many times.
    static constexpr char yellow[] = "\x1b[33mNo more memory / malloc failed. ok?\x1b[m ";
    static constexpr char red[] = "\x1b[31mNo more memory / malloc failed. ok?\x1b[m ";
    if (severity == 0)
        screen.write_stream(yellow, sizeof yellow - 1);
    else
        screen.write_stream(red, sizeof red - 1);
}

void report_store_full() {
    console& screen = the_console();
    screen.move_to(3, 2);
    screen.stream_printf("\x1b[31mThe text holds %d lines, the most zeb can hold. ok?\x1b[m ",
                         max_store_lines);
}

} // namespace zeb
