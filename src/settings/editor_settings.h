// The editor-wide settings and buffers that every part reads and writes:
// plain data, with nothing to decide. Fixed-size NUL-terminated byte strings;
// nothing here is on the heap. The code that fills a field lives with the part
// that owns it (start-up reads the environment, the prompts fill the replies).
#pragma once

#include <cstdint>

namespace zeb {

struct editor_settings {
    char file_name[64];      // the file being edited (63 bytes at most)
    char mode_word[8];       // "VI" while VI mode is on, else "NOVI"
    char command_line[64];   // the line typed at the command prompt
    char last_search[64];    // the last search command, "/text" or "?text"
    char reply_buffer[256];  // receives answers to "ok?" pauses; never read
    char key_file_name[128]; // the key macro file
    std::int16_t max_lines;  // line limit while reading a file
    std::int16_t screen_height;
    std::int16_t screen_width;
    std::int16_t text_rows;  // rows of the text area: screen_height - 2
    std::int16_t write_mode; // 0: write lines in TV form; 1: as stored
};

extern editor_settings settings;

// The version on the status line and of --version: the project's, which
// the build gives (CMakeLists.txt).
constexpr const char version_text[] = ZEB_VERSION;

// What max_lines and key_file_name hold where the environment sets neither.
constexpr std::int16_t default_max_lines = 10000;
constexpr const char default_key_file_name[] = "ZEB.KEY";

// Empty every field (the state before start-up).
void reset_settings();

} // namespace zeb
