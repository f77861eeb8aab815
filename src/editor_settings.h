// The editor-wide settings and buffers that every part reads and writes.
// Plain fixed-size NUL-terminated byte strings; nothing here is on the heap.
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

constexpr const char version_text[] = "0.44";

// Empty every field (the state before start-up).
void reset_settings();

// Read ZEBLEN into max_lines (as "%d" reads it: unset gives 10000, a text
// that does not begin with a number gives 0) and ZEBFKEY into key_file_name
// (unset: "ZEB.KEY"; cut to 127 bytes). Returns 0.
int read_environment();

// Read a number as "%d" does: leading blanks and a sign allowed, reading
// stops at the first non-digit; false when text does not begin with a number.
// A value beyond 16 bits is held at the nearest end of the range.
bool read_decimal(const char* text, std::int16_t& value);

// Read a reply line into reply_buffer and ignore it (the answer to "ok?").
void wait_for_reply();

} // namespace zeb
