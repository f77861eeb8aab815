// The list of a ring's first slots, painted in a side window.
#include "screen/ring_list.h"

#include "buffer/line_store.h"
#include "platform/console.h"
#include "screen/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zeb {

namespace {

constexpr int list_left = 35, list_top = 2, list_right = 75, list_bottom = 22;

// The list's excerpt of a slot: its group's first line cut to 30 bytes.
void excerpt_of(const line_node* top, char* excerpt) {
    static const char empty_slot[] = "                                      "; // 38 spaces
    static const char no_line[] = "(no line)\n";
    const char* text = !top ? empty_slot : top->down->down ? top->down->text : no_line;
    const std::size_t length = std::min(std::strlen(text), std::size_t{excerpt_bytes});
    std::memcpy(excerpt, text, length);
    excerpt[length] = '\0';
}

} // namespace

int show_ring(const line_ring& ring) {
    console& screen = the_console();
    screen.set_window(list_left, list_top, list_right, list_bottom);
    // On a short screen the list ends above the last row, which stays blank;
    // a slot below it can still be named at the prompt.
    const int slots_shown = std::min(listed_slots, screen.size().rows - list_top - 1);
    for (int i = 0; i < slots_shown; ++i) {
        char excerpt[excerpt_bytes + 1];
        char row[excerpt_bytes + 16];
        excerpt_of(ring.slots[i], excerpt);
        std::snprintf(row, sizeof row, " %d : %s", i, excerpt);
        paint_line(static_cast<std::int16_t>(i + 1), 0, row);
    }
    return 0;
}

} // namespace zeb
