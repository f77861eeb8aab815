// Stand-ins for the bytes of a name that must not reach a terminal raw.
#include "platform/printable.h"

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

void add_printable(fixed_text& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t at = 0; at < text.size() && out.fits();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out.add(&text[at], 1);
            ++at;
        } else if (std::size_t length = byte >= 0x80 ? utf8_character_length(text, at) : 0) {
            out.add(&text[at], length);
            at += length;
        } else {
            const char escaped[5] = {'\\', 'x', hex[byte >> 4], hex[byte & 0xF], '\0'};
            out.add(escaped);
            ++at;
        }
    }
}

std::string printable(std::string_view text) {
    std::string out(text.size() * 4 + 1, '\0'); // a stand-in for every byte at most
    fixed_text shown(out.data(), out.size());
    add_printable(shown, text);
    out.resize(shown.length());
    return out;
}

} // namespace zeb
