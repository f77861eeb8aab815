// The editor-wide settings and the environment that fills them.
#include "editor_settings.h"

#include "platform/line_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zeb {

editor_settings settings;

void reset_settings() {
    std::memset(&settings, 0, sizeof settings);
}

// Copy text into a buffer of size bytes, cut short to fit, NUL-terminated.
static void copy_cut(char* buffer, std::size_t size, const char* text) {
    std::snprintf(buffer, size, "%s", text);
}

bool read_decimal(const char* text, std::int16_t& value) {
    char* end;
    long number = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = static_cast<std::int16_t>(number < -32768 ? -32768 : number > 32767 ? 32767 : number);
    return true;
}

int read_environment() {
    const char* length = std::getenv("ZEBLEN");
    if (length) {
        std::int16_t value;
        if (read_decimal(length, value)) settings.max_lines = value;
    } else {
        settings.max_lines = 10000;
    }
    const char* key_file = std::getenv("ZEBFKEY");
    copy_cut(settings.key_file_name, sizeof settings.key_file_name,
             key_file ? key_file : "ZEB.KEY");
    return 0;
}

void wait_for_reply() {
    read_reply(settings.reply_buffer, sizeof settings.reply_buffer);
}

} // namespace zeb
