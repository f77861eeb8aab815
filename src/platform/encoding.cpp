// CP932 <-> the locale's charset, through iconv. Nothing here keeps state
// between calls but the name of the charset, found once, and the
// converters, opened once.
#include "platform/encoding.h"

#include "platform/file_names.h"
#include "platform/sjis_bytes.h"

#include <bitset>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <langinfo.h>
#include <strings.h>

namespace zeb {

namespace {

// A plain ASCII locale cannot show kanji at all; the terminal behind it is
// taken to speak UTF-8, as nearly every terminal does.
bool is_plain_ascii(const char* name) {
    return !*name || std::strcmp(name, "ANSI_X3.4-1968") == 0 || std::strcmp(name, "ASCII") == 0 ||
           std::strcmp(name, "US-ASCII") == 0;
}

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// The converter from one charset to another, opened once and kept for the
// run, in its initial state; no_converter when iconv has none (errno
// tells why). Opening one loads the charset's tables, and that needs memory,
// which may be short by the time a name is to be converted: start-up opens
// the ones the editor needs (open_conversions). A run needs a handful.
iconv_t converter(const char* to, const char* from) {
    struct kept_converter {
        char to[32];
        char from[32];
        iconv_t cd;
    };
    static kept_converter kept[8];
    static std::size_t kept_count = 0;
    for (std::size_t i = 0; i < kept_count; ++i)
        if (std::strcmp(kept[i].to, to) == 0 && std::strcmp(kept[i].from, from) == 0) {
            iconv(kept[i].cd, nullptr, nullptr, nullptr, nullptr);
            return kept[i].cd;
        }
    if (kept_count == std::size(kept) || std::strlen(to) >= sizeof kept[0].to ||
        std::strlen(from) >= sizeof kept[0].from) {
        errno = EINVAL;
        return no_converter;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == no_converter) return cd;
    kept_converter& added = kept[kept_count++];
    std::strcpy(added.to, to);
    std::strcpy(added.from, from);
    added.cd = cd;
    return cd;
}

// Convert all of in from one charset to another with iconv. A sequence
// with no form in the target (or malformed in the source) is skipped, a byte
// at a time, with replacement put in its place, and makes the result false;
// the rest is still converted. With cut given, a sequence cut off by the end
// of in (at most longest_typed_cut bytes) is left out, its length stored
// there, and does not count as a failure.
bool iconv_all(const char* to, const char* from, std::string_view in, std::string& out,
               std::string_view replacement = {}, std::size_t* cut = nullptr) {
    iconv_t cd = converter(to, from);
    if (cd == no_converter) {
        out.assign(in);
        return false;
    }
    bool whole = true;
    char* source = const_cast<char*>(in.data());
    std::size_t source_left = in.size();
    char chunk[256];
    while (source_left > 0) {
        char* target = chunk;
        std::size_t target_left = sizeof chunk;
        std::size_t done = iconv(cd, &source, &source_left, &target, &target_left);
        int error = errno;
        out.append(chunk, static_cast<std::size_t>(target - chunk));
        if (done != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) continue;
        if (cut && error == EINVAL && source_left <= longest_typed_cut) {
            *cut = source_left;
            break;
        }
        whole = false;
        out.append(replacement);
        ++source;
        --source_left;
    }
    char* target = chunk;
    std::size_t target_left = sizeof chunk;
    iconv(cd, nullptr, nullptr, &target, &target_left); // the shift state's end
    out.append(chunk, static_cast<std::size_t>(target - chunk));
    return whole;
}

// iconv_all into an emptied out, which stays empty when iconv has no
// converter for the two charsets.
bool convert_or_nothing(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    return converter(to, from) != no_converter && iconv_all(to, from, in, out);
}

// JIS X 0208 as CP932 and EUC-JP write it: row and cell, 1 to 94 each.
constexpr int jis_rows = 84, jis_cells = 94;

bool is_euc_byte(unsigned char byte) {
    return byte >= 0xA1 && byte <= 0xFE;
}
bool is_half_width_katakana(unsigned char byte) {
    return byte >= 0xA1 && byte <= 0xDF;
}

// The codes of rows 1 to 84 that EUC-JP holds (as the system's converter
// reads them), found once.
bool euc_jp_holds(int row, int cell) {
    static std::bitset<jis_rows * jis_cells> held;
    static bool found = false;
    if (!found) {
        found = true;
        std::string utf8;
        for (int r = 1; r <= jis_rows; ++r)
            for (int c = 1; c <= jis_cells; ++c) {
                const char code[2] = {static_cast<char>(0xA0 + r), static_cast<char>(0xA0 + c)};
                if (convert_or_nothing("UTF-8", "EUC-JP", {code, 2}, utf8))
                    held.set(static_cast<std::size_t>((r - 1) * jis_cells + c - 1));
            }
    }
    return held.test(static_cast<std::size_t>((row - 1) * jis_cells + cell - 1));
}

// CP932 text as EUC-JP: ASCII as it is, half-width katakana after 0x8E,
// pairs by row and cell. What has no code is left out (a pair whole).
bool cp932_to_euc_jp(std::string_view in, std::string& out) {
    bool whole = true;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x80) {
            out += in[i];
        } else if (is_half_width_katakana(byte)) {
            out += '\x8e';
            out += in[i];
        } else if (std::uint16_t code =
                       i + 1 < in.size()
                           ? euc_jp_of_cp932(byte, static_cast<unsigned char>(in[i + 1]))
                           : 0) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            ++i;
        } else {
            whole = false;
            if (is_lead_byte(byte) && i + 1 < in.size() &&
                is_trail_byte(static_cast<unsigned char>(in[i + 1])))
                ++i;
        }
    }
    return whole;
}

// One character of EUC-JP text at in[i]: its CP932 bytes in cp932 (none
// when it has no CP932 form, or is no character) and its length; 0 when it
// is cut off by the end of the text. A byte that cannot go on the sequence
// begun is looked at afresh.
std::size_t euc_jp_character(std::string_view in, std::size_t i, std::string& cp932) {
    cp932.clear();
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(in[at]); };
    const unsigned char first = byte(i);
    if (first < 0x80) {
        cp932 = in[i];
        return 1;
    }
    if (first != 0x8E && first != 0x8F && !is_euc_byte(first)) return 1;
    const std::size_t length = first == 0x8F ? 3 : 2;
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= in.size()) return 0;
        if (!is_euc_byte(byte(i + k))) return 1;
    }
    if (first == 0x8E && is_half_width_katakana(byte(i + 1))) {
        cp932 = in[i + 1];
    } else if (is_euc_byte(first)) {
        if (std::uint16_t code = cp932_of_euc_jp(first, byte(i + 1))) {
            cp932 += static_cast<char>(code >> 8);
            cp932 += static_cast<char>(code & 0xFF);
        }
    } // JIS X 0212, after 0x8F: no CP932 form
    return length;
}

bool euc_jp_to_cp932(std::string_view in, std::string& out) {
    bool whole = true;
    std::string character;
    for (std::size_t i = 0; i < in.size();) {
        std::size_t length = euc_jp_character(in, i, character);
        if (length == 0) return false; // cut off at the end
        whole = whole && !character.empty();
        out += character;
        i += length;
    }
    return whole;
}

// Convert all of in from one charset to another, EUC-JP by row and cell.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    if (is_euc_jp(to) && std::strcmp(from, "CP932") == 0) return cp932_to_euc_jp(in, out);
    if (is_euc_jp(from) && std::strcmp(to, "CP932") == 0) return euc_jp_to_cp932(in, out);
    return iconv_all(to, from, in, out);
}

} // namespace

bool is_euc_jp(const char* charset) {
    return strcasecmp(charset, "EUC-JP") == 0 || strcasecmp(charset, "EUCJP") == 0;
}

// Shift-JIS puts two rows under one lead byte: the odd row in trail bytes
// 0x40-0x9E (0x7F left out), the even row in 0x9F-0xFC.
std::uint16_t euc_jp_of_cp932(unsigned char lead, unsigned char trail) {
    if (!is_lead_byte(lead) || !is_trail_byte(trail)) return 0;
    int row = (lead <= 0x9F ? lead - 0x81 : lead - 0xC1) * 2 + 1;
    int cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x9E;
    } else {
        cell = trail - 0x3F - (trail > 0x7F ? 1 : 0);
    }
    if (row > jis_rows || !euc_jp_holds(row, cell)) return 0;
    return static_cast<std::uint16_t>((0xA0 + row) << 8 | (0xA0 + cell));
}

std::uint16_t cp932_of_euc_jp(unsigned char first, unsigned char second) {
    if (!is_euc_byte(first) || !is_euc_byte(second)) return 0;
    const int row = first - 0xA0, cell = second - 0xA0;
    if (row > jis_rows || !euc_jp_holds(row, cell)) return 0;
    const int lead = row <= 62 ? 0x81 + (row - 1) / 2 : 0xE0 + (row - 63) / 2;
    const int trail = row % 2 == 1 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
    return static_cast<std::uint16_t>(lead << 8 | trail);
}

std::size_t typed_text_to_utf8(const char* charset, std::string_view text, std::string& utf8) {
    utf8.clear();
    constexpr std::string_view replacement = "\xef\xbf\xbd"; // U+FFFD
    if (is_euc_jp(charset)) {
        std::string character, converted;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = euc_jp_character(text, i, character);
            if (length == 0) return text.size() - i;
            if (character.empty() || !convert("UTF-8", "CP932", character, converted))
                utf8 += replacement;
            else
                utf8 += converted;
            i += length;
        }
        return 0;
    }
    std::size_t cut = 0;
    iconv_all("UTF-8", charset, text, utf8, replacement, &cut);
    return cut;
}

const char* locale_charset() {
    static char name[64] = "";
    if (!name[0]) {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        if (!codeset || is_plain_ascii(codeset) || std::strlen(codeset) >= sizeof name)
            codeset = "UTF-8";
        std::strcpy(name, codeset);
    }
    return name;
}

bool open_conversions() {
    const char* charset = locale_charset();
    bool memory_short = false;
    // Names and shell lines both ways, the program's own texts, and keys
    // typed in a charset other than UTF-8 (EUC-JP goes by row and cell).
    const char* pairs[][2] = {{charset, "CP932"},
                              {"CP932", charset},
                              {"CP932", "UTF-8"},
                              {"UTF-8", "CP932"},
                              {"UTF-8", charset}};
    for (const auto& pair : pairs)
        if (!is_euc_jp(pair[0]) && !is_euc_jp(pair[1]) && std::strcmp(pair[0], pair[1]) != 0 &&
            converter(pair[0], pair[1]) == no_converter && errno == ENOMEM)
            memory_short = true;
    if (is_euc_jp(charset)) euc_jp_holds(1, 1); // its table, found once
    return !memory_short;
}

bool cp932_to_locale(std::string_view cp932, std::string& out) {
    return convert(locale_charset(), "CP932", cp932, out);
}

bool locale_to_cp932(std::string_view text, std::string& out) {
    return convert("CP932", locale_charset(), text, out);
}

bool cp932_name_to_locale(std::string_view cp932, std::string& out) {
    std::string back;
    return cp932_to_locale(cp932, out) && locale_to_cp932(out, back) && back == cp932;
}

bool locale_name_to_cp932(std::string_view text, std::string& out) {
    std::string back;
    return locale_to_cp932(text, out) && cp932_to_locale(out, back) && back == text;
}

std::uint16_t other_form_cp932(char32_t c) {
    struct other_form {
        char32_t typed;
        std::uint16_t code;
    };
    static constexpr other_form forms[] = {
        {0x301C, 0x8160}, {0x2212, 0x817C}, {0x2016, 0x8161}, {0x00A2, 0x8191},
        {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x2014, 0x815C},
    };
    for (const other_form& form : forms)
        if (form.typed == c) return form.code;
    return 0;
}

bool typed_name_round_trips(std::string_view cp932, bool typed_other_form) {
    std::string shown;
    return !typed_other_form && name_to_disk(cp932, shown);
}

bool utf8_to_cp932(std::string_view utf8, std::string& out) {
    return convert_or_nothing("CP932", "UTF-8", utf8, out);
}

bool cp932_to_utf8(std::string_view cp932, std::string& out) {
    return convert_or_nothing("UTF-8", "CP932", cp932, out);
}

} // namespace zeb
