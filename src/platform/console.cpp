// The installed console and the conveniences every console shares.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
