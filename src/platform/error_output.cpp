// The error output on the console, with a copy for a redirected descriptor 2.
#include "platform/error_output.h"

#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/write_all.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb {

namespace {
int copy_fd = -1;
} // namespace

void write_error_output(const char* bytes, std::size_t count) {
    the_console().write_stream(bytes, count);
    if (copy_fd < 0) return;
    std::string plain;
    stream_colours colours;
    for (std::size_t i = 0; i < count; ++i)
        if (colours.take(bytes[i])) plain += bytes[i];
    std::string shown;
    cp932_to_locale(plain, shown);                  // what has no form there is left out
    write_all(copy_fd, shown.data(), shown.size()); // failing, the screen still shows it
}

void error_printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    write_error_output(text,
                       std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
}

void copy_error_output_to(int fd) {
    copy_fd = fd;
}

bool same_terminal(int fd, int other_fd) {
    struct stat a {
    }, b{};
    if (!isatty(fd) || !isatty(other_fd) || fstat(fd, &a) != 0 || fstat(other_fd, &b) != 0)
        return false;
    return a.st_rdev == b.st_rdev;
}

} // namespace zeb
