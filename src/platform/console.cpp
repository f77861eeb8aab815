// The installed console and the conveniences every console shares.
#include "platform/console.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zeb {

namespace {
// Held but not owned: nothing here deletes it, so the installed console must outlive every use
// through the_console().
console* installed = nullptr;
}

console& the_console() {
    // There is no null check, so install_console() must have been given a console before the first
    // call.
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
    // The far edges are clamped from the already clipped near ones, so the window keeps at least
    // one column and row: on 80 columns, left 90 and right 5 both become 80. The screen must be at
    // least 1 x 1, as std::clamp needs low <= high.
    right = std::clamp(new_right, left, screen.columns);
    bottom = std::clamp(new_bottom, top, screen.rows);
    column = row = 1;
}

void text_window::move(int new_column, int new_row) {
    column = std::clamp(new_column, 1, width());
    row = std::clamp(new_row, 1, height());
}

// The bytes read so far stay in pending_ between calls, so a sequence split over two writes is
// still recognised.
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
    // Bytes beyond the 16 kept are dropped, yet the sequence still runs on to its final byte; one
    // that long matches no colour.
    if (pending_length_ < static_cast<int>(sizeof pending_)) pending_[pending_length_++] = byte;
    // The '[' is 0x5B, itself within the range of final bytes, so the length must exceed 2 or
    // every sequence would end there.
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
// True when format holds no conversion but %s, %d and %%.
bool plain_format(const char* format) {
    // Stepping by two keeps the second % of "%%" from being read as a new conversion. A % that
    // ends the format returns false before the step could pass the terminator.
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr; p += 2)
        if (p[1] != 's' && p[1] != 'd' && p[1] != '%') return false;
    return true;
}

// Format into text (cut to its size); the length written. A format of text,
// %s and %d only (the status line, written for every key) is done here, in
// a small fraction of what vsnprintf takes; any other goes to vsnprintf.
std::size_t format_text(char (&text)[1024], const char* format, va_list args) {
    if (!plain_format(format)) {
        int n = std::vsnprintf(text, sizeof text, format, args);
        if (n < 0) return 0;
        // vsnprintf returns the length the whole text would have had: 1500 becomes 1023, the bytes
        // really stored.
        return static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                         : sizeof text - 1;
    }
    std::size_t length = 0;
    auto put = [&](const char* bytes, std::size_t count) {
        // One byte stays reserved for the terminator; once length is 1023, further pieces copy
        // nothing.
        count = std::min(count, sizeof text - 1 - length);
        std::memcpy(text + length, bytes, count);
        length += count;
    };
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const std::size_t count = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            put(p, count);
            p += count;
            continue;
        }
        const char conversion = p[1];
        p += 2;
        if (conversion == 's') {
            const char* string = va_arg(args, const char*);
            if (string == nullptr) string = "(null)";
            put(string, std::strlen(string));
        } else if (conversion == 'd') {
            // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of
            // room.
            char digits[12];
            const auto written = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
            put(digits, static_cast<std::size_t>(written.ptr - digits));
        } else {
            put("%", 1);
        }
    }
    text[length] = '\0';
    return length;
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
