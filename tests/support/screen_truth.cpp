// The screen-truth check, cell by cell against the stored bytes.
#include "screen_truth.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace zeb::test {

namespace {

constexpr char32_t geta = 0x3013;

// The gap from 0xA0 to 0xDF is left out because the half-width katakana, one byte each, lie in it.
bool is_lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool is_trail(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The character of CP932 bytes (one or two), 0 when there is none.
char32_t decode(const char* bytes, std::size_t length) {
    static iconv_t cd = iconv_open("UTF-32LE", "CP932");
    // Indexed by the byte itself or by the pair, first byte high: 0x88 0x9F is entry 0x889F.
    // 0xFFFFFFFF marks an entry not decoded yet, so a 0 for "no character" is remembered too.
    // Callers pass two bytes only after a lead byte, so pairs start at 0x8100 and never meet the
    // one-byte entries.
    static std::vector<char32_t> cache(0x10000, 0xFFFFFFFF);
    const unsigned key = length == 1 ? static_cast<unsigned char>(bytes[0])
                                     : static_cast<unsigned char>(bytes[0]) << 8 |
                                           static_cast<unsigned char>(bytes[1]);
    if (cache[key] != 0xFFFFFFFF) return cache[key];
    char in[2];
    std::memcpy(in, bytes, length);
    char out[8];
    char* source = in;
    char* target = out;
    std::size_t in_left = length, out_left = sizeof out;
    // Puts the shared converter back in its initial state, so that an earlier failed conversion
    // leaves nothing behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t c = 0;
    // Four bytes left of eight means that exactly one UTF-32 unit was written; any other outcome
    // leaves c at 0.
    if (iconv(cd, &source, &in_left, &target, &out_left) != static_cast<std::size_t>(-1) &&
        out_left == 4)
        std::memcpy(&c, out, 4);
    // Controls and private-use code points count as no character, so the callers expect a
    // replacement mark for them.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xE000 && c <= 0xF8FF)) c = 0;
    return cache[key] = c;
}

// Encodes in one to three bytes, which covers code points up to U+FFFF: U+3013 becomes E3 80 93.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The terminal model stores 0 in the right-hand cell of a wide character, so 0 gets words here
// instead of a glyph.
std::string describe(char32_t c) {
    if (c == 0) return "the right half of a wide character";
    char hex[16];
    std::snprintf(hex, sizeof hex, " (U+%04X)", static_cast<unsigned>(c));
    return "\"" + utf8_of(c) + "\"" + hex;
}

// Row r shows the bytes of a line from column 1 on, and blanks after them.
std::optional<std::string> row_shows(const strict_terminal& screen, int r,
                                     const std::string& bytes) {
    const int columns = screen.columns();
    int column = 1;
    // Captures column by reference: the message names the column under check at the time of the
    // call.
    auto wrong = [&](const std::string& wanted) {
        return "row " + std::to_string(r) + ", column " + std::to_string(column) + ": " +
               describe(screen.at(r, column).ch) + " where " + wanted + " belongs";
    };
    // Bytes and columns advance together, and a pair advances both once more, so a byte offset is
    // also a column offset. Bytes past the right edge are not checked.
    for (std::size_t i = 0; i < bytes.size() && column <= columns; ++i, ++column) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const strict_terminal::cell& here = screen.at(r, column);
        // A lead byte and any byte after it are one character, as the
        // cursor steps over them; the geta mark when it has no glyph.
        if (is_lead(b) && i + 1 < bytes.size() && column < columns) {
            // A bad second byte is still consumed with its lead: 0x81 0x20 must show one geta mark
            // over two columns. A lead byte that ends the line or falls in the last column does
            // not get here and must show as a reverse "?".
            const bool trail = is_trail(static_cast<unsigned char>(bytes[i + 1]));
            char32_t c = trail ? decode(bytes.data() + i, 2) : 0;
            if (c == 0) c = geta;
            if (here.ch != c) return wrong(describe(c));
            ++i;
            ++column;
            const strict_terminal::cell& second = screen.at(r, column);
            // The model gives some pairs only one column, such as East Asian Ambiguous characters.
            // The pair still owns two, so the second must then be a blank.
            if (!(second.width == 0 || (here.width == 1 && second.ch == U' ')))
                return wrong("the second column of " + describe(c));
            continue;
        }
        // ASCII stands for itself and 0xA1 to 0xDF are half-width katakana, such as 0xB1 for
        // U+FF71. What remains gets 0: control bytes, 0x7F, 0x80, 0xA0 and lead bytes without a
        // partner.
        char32_t c = b >= 0x20 && b < 0x7F    ? b
                     : b >= 0xA1 && b <= 0xDF ? decode(bytes.data() + i, 1)
                                              : 0;
        // Reverse video tells the mark for an undrawable byte from a real "?" in the text, which
        // takes the other branch.
        if (c == 0) {
            if (here.ch != U'?' || !here.reverse) return wrong("a reverse \"?\"");
        } else if (here.ch != c) {
            return wrong(describe(c));
        }
    }
    // Goes on from the column where the text ended. The right half of a leftover wide character
    // holds 0, not a space, so it fails here as well.
    for (; column <= columns; ++column)
        if (screen.at(r, column).ch != U' ') return wrong("a blank");
    return std::nullopt;
}

// Builds the status line that the view calls for, in UTF-8. current_line must be a valid index
// into lines; screen_truth checks that before it calls.
std::string status_text(const editor_view& view) {
    const std::string& line = view.lines[static_cast<std::size_t>(view.current_line)];
    char text[256];
    std::string name;
    for (std::size_t i = 0; i < view.file_name.size(); ++i) {
        const auto b = static_cast<unsigned char>(view.file_name[i]);
        if (is_lead(b) && i + 1 < view.file_name.size()) {
            char32_t c = decode(view.file_name.data() + i, 2);
            name += utf8_of(c ? c : geta);
            ++i;
        } else {
            // Single bytes outside printable ASCII become "?" in the name, half-width katakana
            // included, unlike in the text rows.
            name += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
        }
    }
    // VI is two letters shorter than NOVI and its format has two more spaces, so the number after
    // it keeps its column. That number is the line's byte length plus one, 1 for an empty line.
    std::snprintf(text, sizeof text,
                  view.vi ? "  ### zeb Vr" ZEB_VERSION " FILE=%s X%d Y%d %s   %d TYPE=F1 ###"
                          : "  *** zeb Vr" ZEB_VERSION " FILE=%s X%d Y%d %s %d TYPE=F1 ***",
                  name.c_str(), view.cursor_col, view.current_line, view.vi ? "VI" : "NOVI",
                  static_cast<int>(line.size()) + 1);
    return text;
}

// The first columns of row r as UTF-8, n columns of them.
std::string row_start(const strict_terminal& screen, int r, std::size_t n) {
    std::string out;
    // n is compared with the bytes collected, matching the status.size() that the caller passes.
    // Whole characters are added, so the result may run a little past n; the caller compares only
    // a prefix.
    for (int c = 1; c <= screen.columns() && out.size() < n; ++c)
        if (screen.at(r, c).width != 0) out += utf8_of(screen.at(r, c).ch);
    return out;
}

} // namespace

// Stops at the first failure and returns it with a picture of the screen. Disputes come first,
// since after one the model may differ from what a real terminal shows.
std::string screen_truth(const strict_terminal& screen, const editor_view& view) {
    auto failed = [&](const std::string& what) { return what + "\n" + screen_text(screen); };
    if (!screen.disputes().empty())
        return failed("the program sent what terminals show differently: " +
                      screen.disputes().front());
    const int rows = screen.rows(), text_rows = rows - 2;
    // Must come before status_text, which indexes lines with current_line.
    if (view.current_line < 0 || view.current_line >= static_cast<int>(view.lines.size()))
        return failed("no current line " + std::to_string(view.current_line));
    const int window_row = view.current_line - view.top_line;
    if (window_row < 0 || window_row >= text_rows || view.top_line < 0)
        return failed("the current line is off the text area (window row " +
                      std::to_string(window_row) + ")");
    const std::string status = status_text(view);
    std::string shown = row_start(screen, 1, status.size());
    std::string wanted = status;
    // A narrow screen cuts the status line at its edge.
    if (static_cast<int>(status.size()) > screen.columns())
        wanted.resize(static_cast<std::size_t>(screen.columns()));
    if (shown.compare(0, wanted.size(), wanted) != 0)
        return failed("the status line is not \"" + status + "\"");
    for (int r = 2; r <= text_rows + 1; ++r) {
        const std::size_t line = static_cast<std::size_t>(view.top_line + r - 2);
        const std::string bytes = line < view.lines.size() ? view.lines[line] : std::string();
        if (auto wrong = row_shows(screen, r, bytes)) return failed(*wrong);
    }
    if (rows >= 3)
        if (auto wrong = row_shows(screen, rows, "")) return failed("the last row: " + *wrong);
    const int want_row = 2 + window_row;
    // Byte column 5 is screen column 6. A position beyond the right edge is expected at the last
    // column.
    const int want_column = std::min(view.cursor_col + 1, screen.columns());
    if (screen.cursor_row() != want_row || screen.cursor_column() != want_column)
        return failed("the cursor is not at row " + std::to_string(want_row) + ", column " +
                      std::to_string(want_column));
    return "";
}

// Rebuilds a view from the screen and passes it to the other check. The position comes from the
// screen itself, so the real test is whether status line, cursor and text rows agree with each
// other and with the known lines.
std::string screen_truth(const strict_terminal& screen,
                         const std::vector<std::string>& utf8_lines) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    editor_view view;
    for (const std::string& line : utf8_lines) {
        std::string out(line.size() * 2 + 2, '\0');
        char* source = const_cast<char*>(line.data());
        char* target = out.data();
        std::size_t in_left = line.size(), out_left = out.size();
        iconv(cd, &source, &in_left, &target, &out_left);
        // iconv lowers out_left by what it writes, so this keeps just the converted bytes.
        out.resize(out.size() - out_left);
        view.lines.push_back(out);
    }
    iconv_close(cd);
    const std::string status = screen.row(1);
    int x = -1, y = -1;
    const std::size_t at = status.find(" X");
    if (at == std::string::npos || std::sscanf(status.c_str() + at, " X%d Y%d", &x, &y) != 2)
        return "no status line\n" + screen_text(screen);
    view.vi = status.find("###") != std::string::npos;
    // The name lies between "FILE=" and " X": in "FILE=A.C X5" the length is 8 - 0 - 5 = 3. A geta
    // mark in it converts to a pair that decodes to the geta mark again, so status_text gives the
    // same text.
    const std::size_t name = status.find("FILE=");
    if (name != std::string::npos) {
        // The name as the status line shows it, back in CP932 for the view.
        std::string shown = status.substr(name + 5, at - name - 5);
        iconv_t back = iconv_open("CP932", "UTF-8");
        std::string out(shown.size() * 2 + 2, '\0');
        char* source = shown.data();
        char* target = out.data();
        std::size_t in_left = shown.size(), out_left = out.size();
        iconv(back, &source, &in_left, &target, &out_left);
        out.resize(out.size() - out_left);
        iconv_close(back);
        view.file_name = out;
    }
    view.cursor_col = x;
    view.current_line = y;
    // With Y 12 and the cursor on row 4, the top line is 10. The cursor's row thus agrees by
    // construction, but a cursor on row 1 or the last row still fails as off the text area.
    view.top_line = y - (screen.cursor_row() - 2);
    return screen_truth(screen, view);
}

} // namespace zeb::test
