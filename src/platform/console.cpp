// The installed console and the conveniences every console shares.
#include "platform/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zeb {

namespace {
console* installed = nullptr;
}

console& the_console() {
    return *installed;
}
void install_console(console* c) {
    installed = c;
}

void console::write(const char* text) {
    write(text, std::strlen(text));
}

void text_window::set(int new_left, int new_top, int new_right, int new_bottom,
                      screen_size screen) {
    left = std::clamp(new_left, 1, screen.columns);
    top = std::clamp(new_top, 1, screen.rows);
    right = std::clamp(new_right, left, screen.columns);
    bottom = std::clamp(new_bottom, top, screen.rows);
    column = row = 1;
}

void text_window::move(int new_column, int new_row) {
    column = std::clamp(new_column, 1, width());
    row = std::clamp(new_row, 1, height());
}

bool stream_colours::take(char byte) {
    if (pending_length_ == 0) {
        if (byte != '\x1b') return true;
        pending_[pending_length_++] = byte;
        return false;
    }
    if (pending_length_ == 1 && byte != '[') {
        pending_length_ = 0; // not a control sequence: both bytes are dropped
        return false;
    }
    if (pending_length_ < static_cast<int>(sizeof pending_)) pending_[pending_length_++] = byte;
    if (pending_length_ > 2 && byte >= 0x40 && byte <= 0x7E) {
        const std::string_view sequence(pending_, static_cast<std::size_t>(pending_length_));
        if (sequence == "\x1b[33m")
            colour_ = text_colour::yellow;
        else if (sequence == "\x1b[31m")
            colour_ = text_colour::red;
        else if (sequence == "\x1b[m" || sequence == "\x1b[0m")
            colour_ = text_colour::normal;
        pending_length_ = 0;
    }
    return false;
}

namespace {
// Format into text (cut to its size); the length written.
std::size_t format_text(char (&text)[1024], const char* format, va_list args) {
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return 0;
    return static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                     : sizeof text - 1;
}
} // namespace

void console::printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::size_t length = format_text(text, format, args);
    va_end(args);
    write(text, length);
}

void console::stream_printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::size_t length = format_text(text, format, args);
    va_end(args);
    write_stream(text, length);
}

} // namespace zeb
