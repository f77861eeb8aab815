// Messages that fit their rows: a message written past the window's right
// edge is cut there, and a cut question leaves the user waiting for nothing
// they can see.
#include "files/file_messages.h"

#include "buffer/sjis.h"
#include "platform/console.h"
#include "settings/editor_settings.h"

#include <algorithm>
#include <cstring>

namespace zeb {

namespace {

constexpr char ellipsis[] = "...";
constexpr int ellipsis_columns = sizeof ellipsis - 1;
constexpr int least_name_columns = 12;

// Columns of a row that a message may fill: one stays free for the cursor.
int row_room() {
    return std::max(settings.screen_width - 1, 1);
}

} // namespace

std::string name_that_fits(const char* name, int other_columns) {
    const int length = static_cast<int>(std::strlen(name));
    const int room = std::min(std::max(row_room() - other_columns, least_name_columns), row_room());
    if (length <= room) return name;
    // A CP932 byte is one column, so bytes are columns; a pair is kept whole
    // by giving up its first byte at the front's end, its second byte at
    // the back's start.
    int front = (room - ellipsis_columns + 1) / 2;
    int back = length - (room - ellipsis_columns - front);
    if (front > 0 && char_kind(name, static_cast<std::int16_t>(front - 1)) == first_byte) --front;
    if (back < length && char_kind(name, static_cast<std::int16_t>(back)) == second_byte) ++back;
    return std::string(name, static_cast<std::size_t>(front)) + ellipsis + (name + back);
}

void begin_row() {
    console& screen = the_console();
    int column, row;
    screen.cursor(column, row);
    if (column > 1) screen.write_stream("\n", 1);
}

void show_message(std::string_view message) {
    console& screen = the_console();
    int column, row;
    screen.cursor(column, row);
    int room = std::max(settings.screen_width - column, 0); // a column for the cursor
    if (static_cast<int>(message.size()) > room && column > 1) {
        screen.write_stream("\n", 1);
        room = row_room();
    }
    // Longer than a row: a row at a time, broken after the last space that
    // fits (a double-byte character holds no space byte). A word longer
    // than a row is cut at the edge.
    while (static_cast<int>(message.size()) > room) {
        const std::size_t cut = message.rfind(' ', static_cast<std::size_t>(room));
        if (cut == std::string_view::npos || cut == 0) break;
        screen.write_stream(message.data(), cut);
        screen.clear_to_end_of_row();
        screen.write_stream("\n", 1);
        message.remove_prefix(cut + 1);
        room = row_room();
    }
    screen.write_stream(message.data(), message.size());
    screen.clear_to_end_of_row();
}

} // namespace zeb
