// Stand-ins for the bytes of a name that must not reach a terminal raw.
#include "platform/printable.h"

#include <cstdio>

namespace zeb {

namespace {

// The length of the well-formed UTF-8 character at text[at], other than a
// C1 control; 0 when there is none.
std::size_t utf8_character_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    const std::size_t length = first >= 0xF0 && first < 0xF5   ? 4
                               : first >= 0xE0                 ? 3
                               : first >= 0xC2 && first < 0xE0 ? 2
                                                               : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    if (first == 0xC2 && byte(at + 1) < 0xA0) return 0;
    return length;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
            ++at;
        } else if (std::size_t length = byte >= 0x80 ? utf8_character_length(text, at) : 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
            ++at;
        }
    }
    return out;
}

} // namespace zeb
