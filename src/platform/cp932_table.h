// How the terminal shows each CP932 character: its bytes in the terminal's
// charset and the number of columns the terminal draws it in. Built once, the
// first time it is asked for, with iconv.
#pragma once

#include "platform/sjis_bytes.h"

#include <cstdint>

namespace zeb {

struct glyph {
    char bytes[7];        // the character in the terminal's charset
    std::uint8_t length;  // 0: nothing the terminal can show
    std::uint8_t columns; // columns the terminal draws it in (1 or 2)
};

// A single byte: printable ASCII and half-width katakana have a glyph;
// control bytes, lead bytes and 0x80, 0xA0, 0xFD-0xFF have none.
const glyph& single_glyph(unsigned char byte);

// A lead and trail byte. No glyph when CP932 does not decode the pair or
// decodes it to a private-use (user-defined) character.
const glyph& pair_glyph(unsigned char lead, unsigned char trail);

// The columns terminals draw a Unicode character in: 2 for East Asian Wide
// and Fullwidth, 1 otherwise (Ambiguous included, as libvterm, tmux and most
// terminals in a UTF-8 locale do).
int unicode_columns(char32_t c);

} // namespace zeb
