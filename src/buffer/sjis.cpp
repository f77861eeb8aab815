// Classifying Shift-JIS bytes by walking a line from its start.
#include "buffer/sjis.h"

#include "platform/sjis_bytes.h"

namespace zeb {

int char_kind(const char* text, std::int16_t pos) {
    int kind = single_byte;
    for (int i = 0; i <= pos; ++i) {
        // Reaching the '\n' or the NUL at or before pos: the position is
        // the line end or lies past it.
        if (text[i] == '\n' || text[i] == '\0') return single_byte;
        kind = kind == first_byte                                  ? second_byte
               : is_lead_byte(static_cast<unsigned char>(text[i])) ? first_byte
                                                                   : single_byte;
    }
    return kind;
}

} // namespace zeb
