// The coloured out-of-memory message, on standard output at the cursor, and
// the pause that lets the user read it.
#include "screen/no_memory.h"

#include "platform/console.h"
#include "platform/line_input.h"
#include "settings/editor_settings.h"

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

void wait_for_reply() {
    read_reply(settings.reply_buffer, sizeof settings.reply_buffer);
}

void report_no_memory_and_wait(std::int16_t severity) {
    report_no_memory(severity);
    wait_for_reply();
}

} // namespace zeb
