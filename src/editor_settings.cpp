// The editor-wide settings and the environment that fills them.
#include "editor_settings.h"

#include "buffer/sjis.h"
#include "platform/encoding.h"
#include "platform/line_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zeb {

editor_settings settings;

void reset_settings() {
    std::memset(&settings, 0, sizeof settings);
}

bool read_decimal(const char* text, std::int16_t& value) {
    char* end;
    long number = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = static_cast<std::int16_t>(number < -32768 ? -32768 : number > 32767 ? 32767 : number);
    return true;
}

// The key file's name in CP932, as the file services take it. A value with
// no CP932 form, or one that would come back as another name, is left
// empty, so that no other file is opened in its place;
// a value over 127 bytes is cut at the end of a whole character.
static void set_key_file_name(const char* value) {
    std::string name = value;
    bool ascii = true;
    for (const char* byte = value; *byte; ++byte)
        if (static_cast<unsigned char>(*byte) >= 0x80) ascii = false;
    if (!ascii && !locale_name_to_cp932(value, name)) name.clear();
    std::size_t length = 0;
    while (length < name.size()) {
        std::size_t step = is_first_byte(name[length]) && length + 1 < name.size() ? 2 : 1;
        if (length + step > sizeof settings.key_file_name - 1) break;
        length += step;
    }
    std::memcpy(settings.key_file_name, name.data(), length);
    settings.key_file_name[length] = '\0';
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
    set_key_file_name(key_file ? key_file : "ZEB.KEY");
    return 0;
}

void wait_for_reply() {
    read_reply(settings.reply_buffer, sizeof settings.reply_buffer);
}

} // namespace zeb
