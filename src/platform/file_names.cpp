// Names on disk and the editor's form of them, one character at a time.
#include "platform/file_names.h"

#include "platform/encoding.h"
#include "platform/sjis_bytes.h"

#include <cstdio>
#include <unistd.h>

namespace zeb {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// True when text at `at` is "\xNN".
bool stand_in_at(std::string_view text, std::size_t at) {
    return at + 4 <= text.size() && text[at] == '\\' && text[at + 1] == 'x' &&
           hex_value(text[at + 2]) >= 0 && hex_value(text[at + 3]) >= 0;
}

void append_stand_in(std::string& out, unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

// One CP932 character that the console draws as text: a printable ASCII
// byte, a half-width katakana, or a lead byte with its trail byte.
bool one_shown_character(const std::string& cp932) {
    const auto first = static_cast<unsigned char>(cp932[0]);
    if (cp932.size() == 1)
        return (first >= 0x20 && first < 0x7F) || (first >= 0xA1 && first <= 0xDF);
    return cp932.size() == 2 && is_lead_byte(first) &&
           is_trail_byte(static_cast<unsigned char>(cp932[1]));
}

// The length of the character at on_disk[at] that has an exact CP932 form,
// that form in cp932; 0 when the byte there begins no such character.
std::size_t exact_character(std::string_view on_disk, std::size_t at, std::string& cp932) {
    constexpr std::size_t longest = 4; // bytes of one character in any locale charset
    for (std::size_t length = 1; length <= longest && at + length <= on_disk.size(); ++length) {
        const std::string_view piece = on_disk.substr(at, length);
        std::string back;
        if (locale_to_cp932(piece, cp932) && !cp932.empty() && one_shown_character(cp932) &&
            cp932_to_locale(cp932, back) && back == piece)
            return length;
    }
    return 0;
}

} // namespace

std::string name_from_disk(std::string_view on_disk) {
    std::string name;
    for (std::size_t at = 0; at < on_disk.size();) {
        const auto byte = static_cast<unsigned char>(on_disk[at]);
        if (byte < 0x20 || byte == 0x7F || (byte == '\\' && stand_in_at(on_disk, at))) {
            append_stand_in(name, byte);
            ++at;
        } else if (byte < 0x80) {
            name += static_cast<char>(byte);
            ++at;
        } else {
            std::string cp932;
            if (const std::size_t length = exact_character(on_disk, at, cp932)) {
                name += cp932;
                at += length;
            } else {
                append_stand_in(name, byte);
                ++at;
            }
        }
    }
    return name;
}

bool name_to_disk(std::string_view name, std::string& out) {
    out.clear();
    bool exact = true;
    std::size_t text_start = 0;
    auto take_text = [&](std::size_t end) {
        if (end == text_start) return;
        std::string converted;
        if (!cp932_name_to_locale(name.substr(text_start, end - text_start), converted))
            exact = false;
        out += converted;
    };
    for (std::size_t at = 0; at < name.size();) {
        // A lead byte and the byte after it are one character: a backslash
        // there is the second byte of a kanji, not a stand-in's start.
        if (is_lead_byte(static_cast<unsigned char>(name[at])) && at + 1 < name.size()) {
            at += 2;
        } else if (stand_in_at(name, at)) {
            take_text(at);
            out += static_cast<char>(hex_value(name[at + 2]) * 16 + hex_value(name[at + 3]));
            at += 4;
            text_start = at;
        } else {
            ++at;
        }
    }
    take_text(name.size());
    return exact;
}

std::string absolute_name(const std::string& on_disk) {
    if (on_disk.empty() || on_disk[0] == '/') return on_disk;
    char directory[4096];
    if (!::getcwd(directory, sizeof directory)) return on_disk;
    return std::string(directory) + (directory[1] != '\0' ? "/" : "") + on_disk;
}

} // namespace zeb
