// Classifying Shift-JIS bytes by walking a line from its start.
#include "buffer/sjis.h"

namespace zeb {

bool is_first_byte(char byte) {
    const unsigned char b = static_cast<unsigned char>(byte);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int char_kind(const char* text, std::int16_t pos) {
    int kind = single_byte;
    for (int i = 0; i <= pos; ++i) {
        // Reaching the '\n' or the NUL at or before pos: the position is
        // the line end or lies past it.
        if (text[i] == '\n' || text[i] == '\0') return single_byte;
        kind = kind == first_byte ? second_byte : is_first_byte(text[i]) ? first_byte : single_byte;
    }
    return kind;
}

} // namespace zeb
