// The CP932 glyph table: every single byte and every lead/trail pair, with
// its form in the terminal's charset and its drawn width.
#include "platform/cp932_table.h"

#include "platform/encoding.h"

#include <algorithm>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <strings.h>

namespace zeb {

namespace {

constexpr int lead_count = 60;   // 0x81-0x9F and 0xE0-0xFC
constexpr int trail_count = 189; // 0x40-0xFC (0x7F included, never decodes)

struct glyph_table {
    glyph single[256];
    glyph pair[lead_count][trail_count];
};

int lead_index(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// East Asian Wide and Fullwidth ranges (the planes CP932 reaches and those
// a terminal might be sent otherwise).
struct code_range {
    char32_t first, last;
};
constexpr code_range wide_ranges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};
// In order and apart, each range ending before the next begins, as the
// look-up by halves in unicode_columns needs.
static_assert(std::adjacent_find(std::begin(wide_ranges), std::end(wide_ranges),
                                 [](const code_range& a, const code_range& b) {
                                     return a.last >= b.first;
                                 }) == std::end(wide_ranges));

// The one Unicode character that a UTF-8 sequence holds, or 0.
char32_t decode_utf8(const char* text, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length == 1 && byte(0) < 0x80) return byte(0);
    if (length == 2 && (byte(0) & 0xE0) == 0xC0) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    if (length == 3 && (byte(0) & 0xF0) == 0xE0)
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    if (length == 4 && (byte(0) & 0xF8) == 0xF0)
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
               (byte(3) & 0x3F);
    return 0;
}

// Convert one character; the length of the result, 0 when it has none.
std::size_t convert_one(iconv_t cd, const char* in, std::size_t in_length, char* out,
                        std::size_t out_size) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* source = const_cast<char*>(in);
    char* target = out;
    std::size_t target_left = out_size;
    if (iconv(cd, &source, &in_length, &target, &target_left) == static_cast<std::size_t>(-1) ||
        in_length != 0)
        return 0;
    return out_size - target_left;
}

// The converters, opened once; a row of pairs is converted the first time
// one of its characters is drawn, the single bytes at once.
struct converters {
    iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);
    iconv_t to_terminal = nullptr;   // nullptr: the terminal takes UTF-8
    iconv_t from_terminal = nullptr; // the terminal's charset read back, for widths
    bool euc_jp = false;             // the terminal's charset is EUC-JP
    iconv_t to_unicode = reinterpret_cast<iconv_t>(-1);
};

converters conv;

// The character in the terminal's charset: its bytes in out, their length
// (0: none). EUC-JP takes pairs by row and cell (see encoding.h).
std::size_t to_terminal_charset(const converters& c, const char* cp932, std::size_t length,
                                char* out, std::size_t out_size) {
    if (c.euc_jp && length == 2) {
        const std::uint16_t code = euc_jp_of_cp932(static_cast<unsigned char>(cp932[0]),
                                                   static_cast<unsigned char>(cp932[1]));
        if (code == 0) return 0;
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
        return 2;
    }
    return convert_one(c.to_terminal, cp932, length, out, out_size);
}

// Fill g with the character in bytes[0..length) when it has a form that a
// terminal can show: not private use (user-defined), not a control. Its
// width is the one of the character the terminal reads in its bytes: in
// another charset that may be another form of it (U+2212 for CP932's
// U+FF0D in EUC-JP), which terminals draw narrower.
void fill(glyph& g, const char* cp932, std::size_t length, const converters& c) {
    g = {};
    char utf8[8];
    std::size_t n = convert_one(c.to_utf8, cp932, length, utf8, sizeof utf8);
    char32_t ch = decode_utf8(utf8, n);
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xE000 && ch <= 0xF8FF)) return;
    if (c.to_terminal) {
        n = to_terminal_charset(c, cp932, length, g.bytes, sizeof g.bytes);
        if (n == 0) return;
        if (c.from_terminal) {
            std::size_t read_back = convert_one(c.from_terminal, g.bytes, n, utf8, sizeof utf8);
            if (char32_t shown = decode_utf8(utf8, read_back)) ch = shown;
        }
    } else {
        std::memcpy(g.bytes, utf8, n);
    }
    g.length = static_cast<std::uint8_t>(n);
    g.columns = static_cast<std::uint8_t>(unicode_columns(ch));
}
glyph_table* built = nullptr; // set on the first use

// Open the converters and fill the single bytes; the pairs wait for their
// first use, a lead byte's row at a time.
glyph_table& build_table() {
    static glyph_table storage; // zero pages until a row is built
    built = &storage;
    const char* charset = locale_charset();
    bool utf8 = strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
    conv.to_utf8 = iconv_open("UTF-8", "CP932");
    conv.to_terminal = utf8 ? nullptr : iconv_open(charset, "CP932");
    if (conv.to_terminal == reinterpret_cast<iconv_t>(-1)) conv.to_terminal = nullptr;
    conv.from_terminal = conv.to_terminal ? iconv_open("UTF-8", charset) : nullptr;
    if (conv.from_terminal == reinterpret_cast<iconv_t>(-1)) conv.from_terminal = nullptr;
    conv.euc_jp = is_euc_jp(charset);
    // UCS-4LE rather than UTF-32LE: the same codes for every CP932 character,
    // and a form the C library has built in, so that no converter module is
    // loaded for it.
    if (utf8) conv.to_unicode = iconv_open("UCS-4LE", "CP932");
    if (conv.to_utf8 == reinterpret_cast<iconv_t>(-1)) return *built; // nothing can be shown
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F || is_lead_byte(static_cast<unsigned char>(b))) continue;
        char byte = static_cast<char>(b);
        fill(built->single[b], &byte, 1, conv);
    }
    return *built;
}

glyph_table& table() {
    return built ? *built : build_table();
}

// The UTF-8 form of c (at most 4 bytes); its length.
std::size_t encode_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Convert the pairs of one lead byte to UTF-32 with as few calls as the
// undefined pairs allow: code[i] is the character of trail 0x40 + i, 0 for
// none. False when the converter does not give one character per pair.
bool convert_row(iconv_t cd, unsigned char lead, char32_t (&code)[trail_count]) {
    char in[2 * trail_count];
    for (int i = 0; i < trail_count; ++i) {
        in[2 * i] = static_cast<char>(lead);
        in[2 * i + 1] = static_cast<char>(0x40 + i);
    }
    unsigned char out[4 * trail_count];
    int done = 0; // pairs converted or skipped
    while (done < trail_count) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* source = in + 2 * done;
        std::size_t source_left = static_cast<std::size_t>(2 * (trail_count - done));
        char* target = reinterpret_cast<char*>(out + 4 * done);
        std::size_t target_left = static_cast<std::size_t>(4 * (trail_count - done));
        std::size_t result = iconv(cd, &source, &source_left, &target, &target_left);
        int taken = static_cast<int>(source - (in + 2 * done));
        int given = static_cast<int>(target - reinterpret_cast<char*>(out + 4 * done));
        if (taken % 2 != 0 || given != 2 * taken) return false; // not one character a pair
        for (int i = done; i < done + taken / 2; ++i)
            code[i] = static_cast<char32_t>(out[4 * i] | out[4 * i + 1] << 8 |
                                            out[4 * i + 2] << 16 | out[4 * i + 3] << 24);
        done += taken / 2;
        if (result != static_cast<std::size_t>(-1)) break;
        if (done < trail_count) code[done++] = 0; // this pair has no character
    }
    return done == trail_count;
}

// Fill the glyphs of one lead byte's pairs.
void build_row(glyph_table& t, const converters& c, unsigned char lead) {
    glyph(&row)[trail_count] = t.pair[lead_index(lead)];
    char32_t code[trail_count] = {};
    if (!c.to_terminal && c.to_unicode != reinterpret_cast<iconv_t>(-1) &&
        convert_row(c.to_unicode, lead, code)) {
        for (int i = 0; i < trail_count; ++i) {
            glyph& g = row[i];
            g = {};
            char32_t ch = code[i];
            if (0x40 + i == 0x7F || ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ||
                (ch >= 0xE000 && ch <= 0xF8FF))
                continue;
            g.length = static_cast<std::uint8_t>(encode_utf8(ch, g.bytes));
            g.columns = static_cast<std::uint8_t>(unicode_columns(ch));
        }
        return;
    }
    if (c.to_utf8 == reinterpret_cast<iconv_t>(-1)) return;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        fill(row[trail - 0x40], pair, 2, c);
    }
}

} // namespace

int unicode_columns(char32_t c) {
    // The first range that does not end before c, found by halves: the
    // first screen of a Japanese text asks this of thousands of characters.
    const code_range* range =
        std::lower_bound(std::begin(wide_ranges), std::end(wide_ranges), c,
                         [](const code_range& r, char32_t value) { return r.last < value; });
    return range != std::end(wide_ranges) && c >= range->first ? 2 : 1;
}

const glyph& single_glyph(unsigned char byte) {
    return table().single[byte];
}

const glyph& pair_glyph(unsigned char lead, unsigned char trail) {
    static const glyph none{};
    static bool row_built[lead_count] = {};
    if (!is_lead_byte(lead) || !is_trail_byte(trail)) return none;
    glyph_table& t = table();
    if (!row_built[lead_index(lead)]) {
        row_built[lead_index(lead)] = true;
        build_row(t, conv, lead);
    }
    return t.pair[lead_index(lead)][trail - 0x40];
}

} // namespace zeb
