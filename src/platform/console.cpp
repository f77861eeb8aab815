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

void console::printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) write(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
}

void console::stream_printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) write_stream(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
}

} // namespace zeb
