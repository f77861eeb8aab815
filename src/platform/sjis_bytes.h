// The two byte ranges of Shift-JIS (CP932) text that every layer tests: the
// bytes that open a double-byte character, and those that can close one.
// Which of a line's bytes is which follows from the bytes before it
// (char_kind in buffer/sjis.h); these say only what a byte could be.
#pragma once

namespace zeb {

// 0x81-0x9F and 0xE0-0xFC: the first byte of a double-byte character.
constexpr bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// 0x40-0xFC but 0x7F: a byte that can follow a lead byte as its second.
constexpr bool is_trail_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

} // namespace zeb
