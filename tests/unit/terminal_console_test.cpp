// The terminal console's output, read back through libvterm (a real
// terminal emulator): what the screen shows, and which bytes were sent.
#include "platform/cp932_table.h"
#include "platform/terminal_console.h"
#include "platform/virtual_console.h"
#include "strict_terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <string>
#include <unistd.h>

#ifdef ZEB_HAVE_VTERM
#include <vterm.h>
#endif

namespace zeb {
namespace {

// A terminal console that draws into a pipe, so that a test can read the
// bytes it sends.
struct piped_console {
    explicit piped_console(int rows = 25, int columns = 80) {
        if (pipe(fds) != 0) std::abort();
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        screen = std::make_unique<terminal_console>(fds[1], rows, columns);
    }
    ~piped_console() {
        screen.reset();
        close(fds[0]);
        close(fds[1]);
    }
    // Flush, and everything sent since the last call.
    std::string sent() {
        screen->flush();
        std::string bytes;
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, n);
        return bytes;
    }
    int fds[2];
    std::unique_ptr<terminal_console> screen;
};

// The output without the CSI sequences (ESC [ params final): the text only.
std::string text_of(const std::string& output) {
    std::string text;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            i += 2;
            while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) ++i;
            continue;
        }
        if (output[i] == '\r') continue;
        text += output[i];
    }
    return text;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(terminal_console, flush_sends_no_control_byte_of_the_text) {
    piped_console t;
    // Every byte value, 64 to a row, some of them pairing up by chance.
    for (int b = 0; b < 256; ++b) {
        t.screen->move_to(b % 64 + 1, b / 64 + 1);
        char byte = static_cast<char>(b);
        if (b != '\n' && b != '\r') t.screen->write(&byte, 1);
    }
    t.screen->move_to(1, 6);
    t.screen->write("\x81\x82\x83\t\x1b\x7f\x9f\xff", 8);
    t.screen->write_stream("\x1b[2J\x1b]0;title\x07\x1b[33mA", 19);
    std::string out = t.sent();
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto byte = static_cast<unsigned char>(out[i]);
        if (byte == 0x1b) {
            // A control sequence, or the console's own cursor save and restore.
            ASSERT_LT(i + 1, out.size());
            EXPECT_TRUE(out[i + 1] == '[' || out[i + 1] == '7' || out[i + 1] == '8') << "at " << i;
        } else {
            // CR, LF, TAB and BS are the console's own cursor moves: the text
            // never holds CR or LF, as a written CR or LF moves the program's
            // cursor, and its TAB and BS show as stand-ins (below).
            EXPECT_TRUE(byte >= 0x20 || byte == '\r' || byte == '\n' || byte == '\t' ||
                        byte == '\b')
                << "control byte " << int(byte) << " at " << i;
            EXPECT_NE(byte, 0x7F) << "at " << i;
            if (byte == 0xC2 && i + 1 < out.size()) { // a C1 control in UTF-8
                EXPECT_FALSE(static_cast<unsigned char>(out[i + 1]) < 0xA0) << "at " << i;
            }
        }
    }
    EXPECT_EQ(text_of(out).find("2J"), std::string::npos);
    // Every control byte of the text is a stand-in where it was written.
    zeb::test::strict_terminal term(25, 80);
    term.feed(out);
    for (int b = 0; b < 0x20; ++b) {
        if (b == '\n' || b == '\r') continue;
        const auto& cell = term.at(b / 64 + 1, b % 64 + 1);
        EXPECT_TRUE(cell.ch == U'?' && cell.reverse) << "byte " << b;
    }
    EXPECT_TRUE(term.at(2, 64).ch == U'?') << "byte 0x7F";
}

TEST(terminal_console, unchanged_row_sends_no_text_and_a_cursor_move_is_short) {
    piped_console t;
    t.screen->move_to(1, 3);
    t.screen->write("status \x8a\xbf\x8e\x9a line");
    EXPECT_NE(text_of(t.sent()), "");

    t.screen->move_to(1, 3);
    t.screen->write("status \x8a\xbf\x8e\x9a line");
    std::string again = t.sent();
    EXPECT_EQ(text_of(again), "");
    EXPECT_LE(again.size(), 10u);

    t.screen->move_to(40, 12);
    EXPECT_EQ(t.sent(), "\x1b[12;40H");
    EXPECT_EQ(t.sent(), "");
}

// A clear is kept for later and a write compares with what the cells held;
// what the screen holds afterwards is what clearing at once would leave.
TEST(terminal_console, clears_and_writes_leave_what_the_program_drew) {
    const char* kanji = "\x8a\xbf"; // one double-byte character
    struct row {
        const char* name;
        void (*draw)(console&);
        std::string shown; // row 2, trailing blanks cut
    } cases[] = {
        {"a clear of the window, the same text again",
         [](console& c) {
             c.clear_window();
             c.move_to(1, 2);
             c.write("abcdef");
         },
         "abcdef"},
        {"a clear of the window, a shorter text",
         [](console& c) {
             c.clear_window();
             c.move_to(1, 2);
             c.write("abc");
         },
         "abc"},
        {"a clear of the window, a text further right",
         [](console& c) {
             c.clear_window();
             c.move_to(4, 2);
             c.write("x");
         },
         "   x"},
        {"a clear to the end of the row, then a write past it",
         [](console& c) {
             c.move_to(3, 2);
             c.clear_to_end_of_row();
             c.move_to(6, 2);
             c.write("y");
         },
         "ab   y"},
        {"a clear at a pair's second byte leaves its first alone",
         [](console& c) {
             c.move_to(8, 2);
             c.clear_to_end_of_row();
         },
         "abcdef\x8a"},
    };
    for (const row& c : cases) {
        virtual_console model(5, 20);
        piped_console t(5, 20);
        test::strict_terminal term(5, 20);
        for (console* screen :
             {static_cast<console*>(&model), static_cast<console*>(t.screen.get())}) {
            screen->move_to(1, 2);
            screen->write("abcdef");
            screen->write(kanji);
            screen->move_to(1, 4);
            screen->write("kept");
        }
        term.feed(t.sent());
        c.draw(model);
        c.draw(*t.screen);
        term.feed(t.sent());
        EXPECT_EQ(model.row_trimmed(2), c.shown) << c.name;
        EXPECT_EQ(model.row_trimmed(4),
                  std::string(c.name).find("window") != std::string::npos ? "" : "kept")
            << c.name;
        EXPECT_EQ(model.at(7, 2).role, cell_grid::single) << c.name;
        for (int r = 1; r <= 5; ++r) {
            std::string expected = model.row_trimmed(r);
            if (expected == "abcdef\x8a") expected = "abcdef?"; // the lone byte's stand-in
            EXPECT_EQ(term.row(r), expected) << c.name << ", row " << r;
        }
    }
}

// A grid as the terminal console draws on it, whose flush makes every row
// known; an eager one carries out every clear at once and compares every
// write cell by cell: what the grid holds without keeping anything for later.
class test_grid : public cell_grid {
  public:
    test_grid(int rows, int columns, bool eager) : cell_grid(rows, columns), eager_(eager) {}
    void flush() override {
        settle_clears();
        for (int r = 1; r <= rows_; ++r) forget_drawing(r);
    }
    void write(const char* bytes, std::size_t count) override {
        cell_grid::write(bytes, count);
        settle();
    }
    void clear_window() override {
        cell_grid::clear_window();
        settle();
    }
    void clear_to_end_of_row() override {
        cell_grid::clear_to_end_of_row();
        settle();
    }
    void insert_row() override {
        cell_grid::insert_row();
        settle();
    }
    void delete_row() override {
        cell_grid::delete_row();
        settle();
    }
    using console::write;

  private:
    void settle() {
        if (!eager_) return;
        settle_clears();
        forget_first_runs();
    }
    bool eager_;
};

// The clears kept for later and the rows' first runs change nothing of what
// the grid holds: random drawing leaves the same cells as on a grid that
// keeps nothing for later.
TEST(terminal_console, kept_clears_and_known_runs_leave_the_cells_of_an_eager_grid) {
    constexpr int rows = 8, columns = 24;
    for (unsigned seed : {2024u, 7u, 99u, 31337u}) {
        test_grid lazy(rows, columns, false), eager(rows, columns, true);
        unsigned state = seed;
        auto next = [&](int n) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
        };
        const char* pieces[] = {"\x8a\xbf",     "\x8e\x9a", "ab",   "x",
                                "\x82\xa0\xb1", " ",        "\x8a", "\x81"};
        std::vector<std::string> lines; // rows are often painted again with these
        for (int i = 0; i < 6; ++i) {
            std::string text;
            for (int n = 1 + next(8); n > 0; --n) text += pieces[next(8)];
            lines.push_back(text);
        }
        for (int step = 0; step < 20000; ++step) {
            std::string text = lines[static_cast<std::size_t>(next(6))];
            if (next(3) == 0)
                text = text.substr(
                    0, static_cast<std::size_t>(next(static_cast<int>(text.size()) + 1)));
            if (next(4) == 0) text += pieces[next(8)];
            const int kind = next(10), left = 1 + next(columns), top = 1 + next(rows);
            const int right = left + next(columns - left + 1), bottom = top + next(rows - top + 1);
            const int column = next(2) ? 1 : 1 + next(columns), row = 1 + next(rows);
            for (console* c : {static_cast<console*>(&lazy), static_cast<console*>(&eager)}) {
                if (kind < 6)
                    c->set_window(1, 1, columns, rows);
                else
                    c->set_window(left, top, right, bottom);
                c->move_to(column, row);
                if (kind == 1) c->clear_window();
                if (kind == 2) c->clear_to_end_of_row();
                if (kind == 5) { // a row cut short, then written again from its start
                    c->clear_to_end_of_row();
                    c->move_to(1, row);
                }
                if (kind == 6) c->insert_row();
                if (kind == 7) c->delete_row();
                if (kind == 8) c->write_stream("\x1b[33m", 5);
                if (kind == 9) c->write_stream("\x1b[m", 3);
                c->write(text.c_str());
                if (kind == 3) c->clear_to_end_of_row();
                if (kind == 4) c->flush();
            }
            for (int r = 1; r <= rows; ++r)
                for (int col = 1; col <= columns; ++col)
                    ASSERT_TRUE(lazy.at(col, r) == eager.at(col, r))
                        << "seed " << seed << ", step " << step << ", row " << r << ", column "
                        << col;
        }
    }
}

// A repaint of what the screen shows already sends no text, however it came
// about: rows cleared and painted again, pairs written over with the same
// bytes.
TEST(terminal_console, painting_what_is_shown_sends_no_text) {
    piped_console t;
    auto paint = [&] {
        for (int r = 2; r <= 24; ++r) {
            t.screen->move_to(1, r);
            t.screen->printf("row %d \x8a\xbf\x8e\x9a\x82\xa0 \xb1\xb2", r);
            t.screen->clear_to_end_of_row();
        }
    };
    paint();
    EXPECT_NE(text_of(t.sent()), "");
    t.screen->clear_window();
    paint();
    EXPECT_EQ(t.sent(), "");
    paint();
    EXPECT_EQ(t.sent(), "");
}

TEST(terminal_console, a_frame_of_many_rows_is_one_synchronized_update) {
    piped_console t;
    for (int r = 1; r <= 25; ++r) {
        t.screen->move_to(1, r);
        t.screen->write("row");
    }
    std::string full = t.sent();
    EXPECT_EQ(full.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(full.substr(full.size() - 8), "\x1b[?2026l");

    t.screen->move_to(1, 4);
    t.screen->write("one");
    EXPECT_EQ(t.sent().find("2026"), std::string::npos);

    // A line split in two: its end erased, a new row written, a status field
    // changed. Two rows get text; the erase is one sequence.
    t.screen->move_to(2, 4);
    t.screen->clear_to_end_of_row();
    t.screen->move_to(1, 5);
    t.screen->write("ne");
    t.screen->move_to(10, 1);
    t.screen->write("7");
    EXPECT_EQ(t.sent().find("2026"), std::string::npos);

    // Text on three rows is a repaint.
    for (int r = 6; r <= 8; ++r) {
        t.screen->move_to(1, r);
        t.screen->write("x");
    }
    EXPECT_EQ(t.sent().rfind("\x1b[?2026h", 0), 0u);
}

#ifdef ZEB_HAVE_VTERM

// libvterm as the terminal at the other end of the pipe.
class vterm_screen {
  public:
    vterm_screen(int rows, int columns) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~vterm_screen() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int column, int row) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    // The character at a cell; ' ' for an empty one, 0 for the second
    // column of a wide character.
    char32_t at(int column, int row) const {
        VTermScreenCell c = cell(column, row);
        if (c.chars[0] == 0xFFFFFFFF) return 0;
        return c.chars[0] ? c.chars[0] : ' ';
    }
    // A row as UTF-8, each wide character once.
    std::string row_text(int row, int columns) const {
        std::string text;
        for (int c = 1; c <= columns; ++c)
            if (char32_t ch = at(c, row)) text += utf8(ch);
        return text;
    }
    void cursor(int& column, int& row) const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        column = pos.col + 1;
        row = pos.row + 1;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The strict terminal model at the other end: moves stop at the scroll
// margins, as on real terminals.
class strict_screen {
  public:
    strict_screen(int rows, int columns) : t_(rows, columns) {}
    void feed(const std::string& bytes) { t_.feed(bytes); }
    // A row as UTF-8, each wide character once, blanks kept.
    std::string row_text(int row, int columns) const {
        std::string full;
        for (int c = 1; c <= columns; ++c)
            if (t_.at(row, c).width != 0) full += utf8(t_.at(row, c).ch);
        return full;
    }
    void cursor(int& column, int& row) const {
        column = t_.cursor_column();
        row = t_.cursor_row();
    }
    const zeb::test::strict_terminal& terminal() const { return t_; }

  private:
    zeb::test::strict_terminal t_;
};

// The Unicode form of a CP932 pair, 0 when it has none.
char32_t decode_pair(unsigned char lead, unsigned char trail) {
    static iconv_t cd = iconv_open("UTF-32LE", "CP932");
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8];
    char* source = in;
    char* target = out;
    std::size_t in_left = 2, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &source, &in_left, &target, &out_left) == static_cast<std::size_t>(-1) ||
        out_left != 4)
        return 0;
    char32_t c;
    std::memcpy(&c, out, 4);
    return c;
}

constexpr char32_t geta = 0x3013, stand_in = '?';

// Every pair CP932 can hold ends at its second column on libvterm, which
// draws East Asian Ambiguous characters narrow: the character after it is
// always two columns on.
TEST(terminal_console_on_vterm, every_pair_takes_exactly_two_columns) {
    piped_console t;
    vterm_screen term(25, 80);
    int count = 0, narrow = 0, no_glyph = 0;
    std::vector<std::pair<int, int>> codes;
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (is_lead_byte(lead) && is_trail_byte(trail)) codes.emplace_back(lead, trail);
    // 26 pairs and a marker per row: "XX" between them shows any drift.
    for (std::size_t start = 0; start < codes.size(); start += 26 * 25) {
        for (std::size_t i = start; i < std::min(codes.size(), start + 26 * 25); ++i) {
            int slot = static_cast<int>(i - start);
            t.screen->move_to(slot % 26 * 3 + 1, slot / 26 + 1);
            char bytes[3] = {static_cast<char>(codes[i].first), static_cast<char>(codes[i].second),
                             '|'};
            t.screen->write(bytes, 3);
        }
        term.feed(t.sent());
        for (std::size_t i = start; i < std::min(codes.size(), start + 26 * 25); ++i) {
            int slot = static_cast<int>(i - start);
            int column = slot % 26 * 3 + 1, row = slot / 26 + 1;
            auto [lead, trail] = codes[i];
            char32_t expected = decode_pair(lead, trail);
            if (expected == 0 || (expected >= 0xE000 && expected <= 0xF8FF)) expected = geta;
            ASSERT_EQ(term.at(column, row), expected) << std::hex << lead << trail;
            char32_t second = term.at(column + 1, row);
            ASSERT_TRUE(second == 0 || second == ' ') << std::hex << lead << trail;
            ASSERT_EQ(term.at(column + 2, row), U'|') << std::hex << lead << trail;
            ++count;
            if (second == ' ') ++narrow;
            if (expected == geta && decode_pair(lead, trail) != geta) ++no_glyph;
        }
    }
    EXPECT_EQ(count, 60 * 188);
    EXPECT_EQ(narrow, 306); // drawn narrow, second column kept blank
    EXPECT_EQ(no_glyph, 11280 - 9604 + 1880);
}

struct shown_case {
    int column;           // where the bytes are written, on row 1
    std::string bytes;    // written there, then "|" if there is room
    std::u32string cells; // what libvterm shows, one entry per column
    bool first_reversed;  // the first cell is a stand-in, in reverse video
};

TEST(terminal_console_on_vterm, bytes_without_a_character_show_as_one_stand_in_each) {
    const shown_case cases[] = {
        {1, "\x8a\xbf", {U'漢', 0}, false},
        {1, "\x83\xbf", {U'α', ' '}, false}, // drawn narrow by the terminal
        {1, "\x84\x9f", {U'─', ' '}, false},
        {1, "\x81\xa6", {U'※', ' '}, false},
        {1, "\xf0\x40", {geta, 0}, false}, // user-defined
        {1, "\x85\x40", {geta, 0}, false}, // not a character of CP932
        {1, "\xb1\xdf", {U'ｱ', U'ﾟ'}, false},
        {1, std::string("\x01\x00\x1b\x7f\t", 5), std::u32string(5, stand_in), true},
        {1, "\x80\xa0\xfd\xfe\xff", std::u32string(5, stand_in), true},
        // A lead byte and a byte after it that is no trail: one character
        // without a glyph, as the cursor steps over them.
        {1, "\x95\x32", {geta, 0}, false}, // 0x95, '2'
        {1, "\x81 ", {geta, 0}, false},
        {1, "\x81\x1b", {geta, 0}, false},
        {1, "\x81\xff", {geta, 0}, false},
        {79, "\x8a\xbf\x8a", {U'漢', 0}, false}, // the last column: a lone lead
        {80, "\x8a\xbf", {stand_in}, true},
    };
    for (const shown_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        piped_console t;
        vterm_screen term(25, 80);
        t.screen->move_to(c.column, 1);
        t.screen->write(c.bytes.data(), c.bytes.size());
        t.screen->write("|");
        term.feed(t.sent());
        int end = c.column + static_cast<int>(c.cells.size());
        for (int i = c.column; i < end; ++i)
            EXPECT_EQ(term.at(i, 1), c.cells[i - c.column]) << "column " << i;
        if (end <= 80) {
            EXPECT_EQ(term.at(end, 1), U'|');
        }
        EXPECT_EQ(term.cell(c.column, 1).attrs.reverse != 0, c.first_reversed);
        int column, row;
        term.cursor(column, row);
        EXPECT_EQ(column, std::min(end + 1, 80));
    }
}

TEST(terminal_console_on_vterm, a_pair_is_made_only_of_bytes_written_together) {
    piped_console t;
    vterm_screen term(25, 80);
    // Lead and trail written one at a time still make their character.
    t.screen->put_char('\x8a');
    t.screen->put_char('\xbf');
    // A lead at the window's edge loses its trail; the byte beside it,
    // outside the window, stays what it was.
    t.screen->move_to(11, 1);
    t.screen->write("A");
    t.screen->set_window(1, 1, 10, 25);
    t.screen->move_to(10, 1);
    t.screen->write("\x8a\xbf");
    // Overwriting half of a character leaves the other half a lone byte.
    t.screen->move_to(5, 1);
    t.screen->write("\x8e\x9a\x8e\x9a");
    t.screen->move_to(6, 1);
    t.screen->write("A");
    term.feed(t.sent());
    EXPECT_EQ(term.row_text(1, 12), "漢  ?A字 ?A ");
    EXPECT_TRUE(term.cell(5, 1).attrs.reverse);
    EXPECT_FALSE(term.cell(6, 1).attrs.reverse);
    EXPECT_TRUE(term.cell(10, 1).attrs.reverse);
}

TEST(terminal_console_on_vterm, standard_streams_select_colours_and_show_no_other_sequence) {
    piped_console t;
    vterm_screen term(25, 80);
    std::string stream = "\x1b[33mY\x1b[mN\x1b[31mR\x1b[0mn\x1b[1;1Hx\x1b(By";
    t.screen->write_stream(stream.data(), stream.size());
    term.feed(t.sent());
    // ESC and the byte after it vanish when they begin no CSI sequence.
    EXPECT_EQ(term.row_text(1, 7), "YNRnxBy");
    auto colour = [&](int column) {
        VTermColor fg = term.cell(column, 1).fg;
        return VTERM_COLOR_IS_DEFAULT_FG(&fg) ? -1
               : VTERM_COLOR_IS_INDEXED(&fg)  ? fg.indexed.idx
                                              : -2;
    };
    EXPECT_EQ(colour(1), 3);
    EXPECT_EQ(colour(2), -1);
    EXPECT_EQ(colour(3), 1);
    EXPECT_EQ(colour(4), -1);
}

// The same operations on the terminal console and on the virtual console
// give the same screen.
// What a terminal shows of a row of the virtual console, as UTF-8 (for
// text whose pairs the program wrote together).
std::string shown_text(const virtual_console& model, int row) {
    std::string bytes = model.row_bytes(row), expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (is_lead_byte(byte) && i + 1 < bytes.size() &&
            is_trail_byte(static_cast<unsigned char>(bytes[i + 1]))) {
            expected += utf8(decode_pair(byte, static_cast<unsigned char>(bytes[++i])));
        } else {
            expected += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
        }
    }
    return expected;
}

template <typename screen_type> void expect_screen_equals_the_virtual_console() {
    piped_console t(10, 40);
    virtual_console model(10, 40);
    screen_type term(10, 40);
    auto both = [&](auto&& operation) {
        operation(static_cast<console&>(*t.screen));
        operation(static_cast<console&>(model));
    };
    both([](console& c) {
        for (int r = 1; r <= 10; ++r) {
            c.move_to(1, r);
            c.printf("line %d \x8a\xbf\x8e\x9a%d", r, r);
        }
    });
    term.feed(t.sent());
    both([](console& c) {
        c.move_to(1, 3);
        c.insert_row();
        c.write("new row\nsecond\nthird is cut at the right edge of the screen here");
        c.move_to(1, 8);
        c.delete_row();
        c.set_window(1, 1, 40, 6);
        c.move_to(1, 2);
        c.delete_row();
        c.set_window(20, 5, 30, 9);
        c.move_to(1, 1);
        c.insert_row();
        c.write("\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a");
        c.move_to(3, 3);
        c.clear_to_end_of_row();
        c.set_window(1, 1, 40, 10);
        c.move_to(5, 10);
        c.write("end");
    });
    term.feed(t.sent());
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(term.row_text(r, 40), shown_text(model, r)) << "row " << r;
    int column, row;
    term.cursor(column, row);
    EXPECT_EQ(column, model.cursor_column());
    EXPECT_EQ(row, model.cursor_row());
}

TEST(terminal_console_on_vterm, screen_equals_the_virtual_console) {
    expect_screen_equals_the_virtual_console<vterm_screen>();
}
TEST(terminal_console_on_strict_terminal, screen_equals_the_virtual_console) {
    expect_screen_equals_the_virtual_console<strict_screen>();
}

// Rows that the program inserts or deletes are moved by the terminal: none
// of their text is sent again, a window's rows move without the rows below
// it, and scrolling the same rows again costs a byte or two.
TEST(terminal_console_on_vterm, row_moves_are_scrolled_not_drawn_again) {
    piped_console t;
    vterm_screen term(25, 80);
    auto row_text = [](int r) { return "row " + std::to_string(r) + std::string(70, '.'); };
    for (int r = 1; r <= 25; ++r) {
        t.screen->move_to(1, r);
        t.screen->write(row_text(r).c_str());
    }
    term.feed(t.sent());
    auto shows = [&](int r, const std::string& text) {
        EXPECT_EQ(term.row_text(r, 80), text + std::string(80 - text.size(), ' ')) << "row " << r;
    };
    auto sent_no_text = [&](std::size_t most) {
        std::string out = t.sent();
        term.feed(out);
        EXPECT_EQ(out.find("row"), std::string::npos);
        EXPECT_LE(out.size(), most);
    };

    t.screen->move_to(1, 2);
    t.screen->insert_row();
    t.screen->move_to(1, 5);
    t.screen->delete_row();
    sent_no_text(30);
    shows(2, "");
    shows(3, row_text(2));
    shows(5, row_text(5));
    shows(24, row_text(24));
    shows(25, "");

    // The same scroll again and again (the editor's Down key at the bottom
    // edge): after the first, a line feed at the region's bottom and the
    // cursor back.
    for (int i = 0; i < 3; ++i) {
        t.screen->move_to(1, 5);
        t.screen->delete_row();
        t.screen->move_to(1, 24);
        sent_no_text(i == 0 ? 30 : 8);
    }
    shows(5, row_text(8));
    shows(21, row_text(24));

    // A window shorter than the screen moves only its own rows.
    t.screen->set_window(1, 1, 80, 20);
    t.screen->move_to(1, 3);
    t.screen->insert_row();
    sent_no_text(30);
    shows(4, row_text(2));
    shows(20, row_text(22));
    shows(21, row_text(24));

    // A narrower one cannot: its rows are drawn again.
    t.screen->set_window(35, 2, 68, 23);
    t.screen->move_to(1, 1);
    t.screen->insert_row();
    std::string out = t.sent();
    term.feed(out);
    EXPECT_NE(out.find(".."), std::string::npos);
    EXPECT_EQ(out.find("L"), std::string::npos);
    shows(4, row_text(2).substr(0, 34) + std::string(34, ' ') + row_text(2).substr(68));
    shows(3, "");
}

// Random writes of kanji, kana and ASCII over each other (halves of pairs
// overwritten, lone first bytes, the same bytes written again), rows moved,
// windows of every size. After each flush the terminal shows exactly what a
// second console, fed the same and drawing everything afresh, shows.
template <typename screen_type> void expect_changes_equal_drawing_afresh(unsigned seed) {
    constexpr int rows = 12, columns = 30;
    piped_console t(rows, columns), fresh(rows, columns);
    screen_type term(rows, columns), fresh_term(rows, columns);
    unsigned state = seed;
    auto next = [&](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    };
    const char* pieces[] = {"\x8a\xbf", "\x8e\x9a", "ab", "x", "\x82\xa0\xb1", " ", "\x8a"};
    for (int step = 0; step < 600; ++step) {
        std::string text;
        for (int n = next(6); n > 0; --n) text += pieces[next(7)];
        const int left = 1 + next(columns), top = 1 + next(rows);
        const int right = left + next(columns - left + 1), bottom = top + next(rows - top + 1);
        const int kind = next(8), column = 1 + next(right - left + 1);
        const int row = 1 + next(bottom - top + 1);
        const bool clear = kind == 7 && next(3) == 0;
        for (piped_console* c : {&t, &fresh}) {
            console& screen = *c->screen;
            if (kind < 4)
                screen.set_window(1, 1, columns, rows);
            else
                screen.set_window(left, top, right, bottom);
            screen.move_to(column, row);
            if (kind == 4) screen.insert_row();
            if (kind == 5) screen.delete_row();
            if (kind == 6) screen.clear_to_end_of_row();
            if (clear) screen.clear_window();
            screen.write(text.c_str());
        }
        if (next(2)) continue;
        term.feed(t.sent());
        fresh.screen->repaint_all();
        fresh_term.feed(fresh.sent());
        for (int r = 1; r <= rows; ++r)
            ASSERT_EQ(term.row_text(r, columns), fresh_term.row_text(r, columns))
                << "step " << step << " row " << r;
        int shown_column, shown_row, fresh_column, fresh_row;
        term.cursor(shown_column, shown_row);
        fresh_term.cursor(fresh_column, fresh_row);
        ASSERT_EQ(shown_column, fresh_column) << "step " << step;
        ASSERT_EQ(shown_row, fresh_row) << "step " << step;
    }
}

// After rows of a window scroll (the terminal keeps a region for them), a
// move to a row past one of its margins lands on that row: a relative move
// would stop at the margin on real terminals.
TEST(terminal_console_on_strict_terminal, moves_past_the_scroll_margins_land_where_meant) {
    struct move {
        int window_bottom; // the scrolled rows are 2..window_bottom
        bool insert;
        int from_row, to_row;
    };
    for (const move m : {move{11, false, 11, 14}, move{11, false, 3, 25}, move{11, true, 2, 1},
                         move{11, true, 14, 1}, move{24, false, 24, 25}, move{24, true, 5, 1},
                         move{11, false, 12, 25}, move{11, false, 1, 14}}) {
        piped_console t(25, 80);
        virtual_console model(25, 80);
        strict_screen term(25, 80);
        auto both = [&](auto&& operation) {
            operation(static_cast<console&>(*t.screen));
            operation(static_cast<console&>(model));
        };
        both([](console& c) {
            for (int r = 1; r <= 25; ++r) {
                c.move_to(1, r);
                c.printf("row %d", r);
            }
        });
        term.feed(t.sent());
        for (int again = 0; again < 2; ++again) { // the second keeps a region
            both([&](console& c) {
                c.set_window(1, 1, 80, m.window_bottom);
                c.move_to(1, 2);
                if (m.insert)
                    c.insert_row();
                else
                    c.delete_row();
                c.set_window(1, 1, 80, 25);
                c.move_to(3, m.from_row);
                c.write("from");
            });
            term.feed(t.sent());
        }
        both([&](console& c) {
            c.move_to(7, m.to_row); // the column "from" left: no move across
            c.write("to");
        });
        term.feed(t.sent());
        for (int r = 1; r <= 25; ++r)
            ASSERT_EQ(term.row_text(r, 80), shown_text(model, r))
                << "rows 2.." << m.window_bottom << ", " << m.from_row << " to " << m.to_row
                << ", row " << r;
        int column, row;
        term.cursor(column, row);
        EXPECT_EQ(row, m.to_row);
        EXPECT_EQ(column, 9);
    }
}

// A row painted again with a character put in or taken out in its middle, or
// a number in it one digit longer or shorter, has the rest of its cells
// moved by the terminal (CSI @, CSI P) instead of sent again; where a move
// would cut a wide character at the right edge, or put in more cells than
// it keeps, the cells are sent.
TEST(terminal_console_on_strict_terminal, a_row_edited_in_its_middle_moves_its_cells) {
    const std::string kanji = "\x8a\xbf\x8e\x9a"; // two double-byte characters
    const std::string tail = "the rest of the line " + kanji + " stays where it is";
    struct edit {
        const char* name;
        std::string before, after;
        const char* move; // the sequence that moves the cells; nullptr: none
    };
    const edit edits[] = {
        {"a letter typed", "ab" + tail, "aXb" + tail, "\x1b[@"},
        {"a kanji typed", "ab" + tail,
         "a\x82\xa0"
         "b" +
             tail,
         "\x1b[2@"},
        {"a letter deleted", "abc" + tail, "ac" + tail, "\x1b[P"},
        {"a kanji deleted", kanji + tail, "\x8e\x9a" + tail, "\x1b[2P"},
        {"a digit more", "X9 Y5 NOVI 12 TYPE=F1 ***", "X10 Y5 NOVI 12 TYPE=F1 ***", "\x1b[@"},
        {"a digit less", "X10 Y5 NOVI 12 TYPE=F1 ***", "X9 Y5 NOVI 12 TYPE=F1 ***", "\x1b[P"},
        {"a digit less, the next field changed", "X16 Y5 NOVI 12 TYPE=F1 ***",
         "X0 Y6 NOVI 12 TYPE=F1 ***", "\x1b[P"},
        {"a line's head cut off", "0123456789012345" + tail, tail, "\x1b[16P"},
        {"a wide character at the edge", std::string(76, '.') + kanji,
         "a" + std::string(76, '.') + kanji.substr(0, 2), nullptr},
        {"more put in than kept", std::string(30, ' ') + "abc", std::string(60, ' ') + "abc",
         nullptr},
    };
    for (const edit& e : edits) {
        piped_console t(3, 80);
        virtual_console model(3, 80);
        strict_screen term(3, 80);
        auto paint = [&](const std::string& text) {
            for (console* c :
                 {static_cast<console*>(t.screen.get()), static_cast<console*>(&model)}) {
                c->move_to(1, 2);
                c->write(text.c_str());
                c->clear_to_end_of_row();
                c->move_to(1, 3);
            }
        };
        paint(e.before);
        term.feed(t.sent());
        paint(e.after);
        const std::string sent = t.sent();
        term.feed(sent);
        EXPECT_EQ(term.row_text(2, 80), shown_text(model, 2)) << e.name;
        EXPECT_TRUE(term.terminal().disputes().empty()) << e.name;
        if (e.move) {
            EXPECT_NE(sent.find(e.move), std::string::npos) << e.name << ": " << sent;
            EXPECT_LT(sent.size(), 20u) << e.name << ": " << sent;
        } else {
            EXPECT_EQ(sent.find_first_of("@P"), std::string::npos) << e.name << ": " << sent;
        }
    }
}

// A frame that types a character and then rewrites a field on another row
// takes the cursor back by ESC 8 to where the character left it, with an ESC 7
// there, when that is shorter than a move; not when the colours changed in
// between (a terminal may or may not restore them), nor when a move is as short.
TEST(terminal_console_on_strict_terminal, the_cursor_goes_back_by_esc_8_where_that_is_shorter) {
    struct frame {
        const char* name;
        int at;                 // the column of row 7 where the cursor is
        const char* typed;      // there
        bool red;               // the field on row 1 is drawn red
        bool saved;             // ESC 7 ... ESC 8
        const char* restore_to; // the move after the field, when not saved
    } frames[] = {
        {"a long way back", 12, "a", false, true, nullptr},
        {"the colours changed", 12, "a", true, false, "\x1b[7;13H"},
        {"a move as short", 1, "", false, false, "\x1b[7H"},
    };
    for (const frame& f : frames) {
        piped_console t(25, 80);
        virtual_console model(25, 80);
        strict_screen term(25, 80);
        const int column = f.at + static_cast<int>(std::strlen(f.typed));
        auto draw = [&](const char* typed, const char* digit) {
            for (console* c :
                 {static_cast<console*>(t.screen.get()), static_cast<console*>(&model)}) {
                c->move_to(f.at, 7);
                c->write(typed);
                c->move_to(60, 1);
                const std::string field = (f.red ? "\x1b[31m" : "") + std::string(digit) + "\x1b[m";
                c->write_stream(field.data(), field.size());
                c->move_to(column, 7);
            }
        };
        draw(" ", "1");
        term.feed(t.sent());
        draw(f.typed, "2");
        const std::string sent = t.sent();
        term.feed(sent);
        EXPECT_EQ(term.row_text(7, 80), shown_text(model, 7)) << f.name;
        EXPECT_EQ(term.row_text(1, 80), shown_text(model, 1)) << f.name;
        int at_column, at_row;
        term.cursor(at_column, at_row);
        EXPECT_EQ(at_row, 7) << f.name;
        EXPECT_EQ(at_column, column) << f.name;
        EXPECT_TRUE(term.terminal().disputes().empty()) << f.name;
        EXPECT_EQ(sent.find("\0337") != std::string::npos, f.saved) << f.name << ": " << sent;
        EXPECT_EQ(sent.find("\0338") != std::string::npos, f.saved) << f.name << ": " << sent;
        if (f.restore_to) {
            EXPECT_NE(sent.find(f.restore_to), std::string::npos) << f.name << ": " << sent;
        }
    }
}

// A cursor move to a tab stop (columns 9, 17, ...) may be tabs: from the
// left on the same row, after a carriage return from the right, or after a
// line feed; a move a column or two left is backspaces, and one just left of
// a stop may be tabs to it and a backspace. Past the last stop a tab goes to
// the right margin. A tab to the last stop before a
// changed cell, sending the cells from there again, may be shorter than a
// move to the cell. A stop on the second column of a wide glyph is never
// landed on.
TEST(terminal_console_on_strict_terminal,
     tabs_and_backspaces_move_the_cursor_where_that_is_shorter) {
    struct frame {
        const char* name;
        const char* row_1;     // drawn at column 30 of row 1, then changed
        int changed[2];        // columns of row 1 that change to '9' (0: none)
        int from_column;       // of row 1, where the first frame leaves the cursor
        int to_column, to_row; // where the cursor goes last
        const char* wanted;    // what is sent, as far as it is known
        bool tab;              // a tab in what is sent
    } frames[] = {
        {"two fields apart", "X1 Y7 NOVI 12 ***", {31, 42}, 1, 31, 1, nullptr, true},
        {"a kanji on the stop",
         "X1 Y7 NOVI\x8a\xbf"
         "2 ***",
         {31, 42},
         1,
         31,
         1,
         nullptr,
         false},
        {"a stop just past the cell", "X1 Y7 NOVI 12 ***", {31, 40}, 1, 31, 1, nullptr, true},
        {"right to a stop", "", {0, 0}, 1, 17, 1, "\t\t", true},
        {"back to a stop", "", {0, 0}, 50, 17, 1, "\r\t\t", true},
        {"down to a stop", "", {0, 0}, 1, 9, 2, "\t\n", true},
        {"two columns back", "", {0, 0}, 50, 48, 1, "\b\b", false},
        {"just left of a stop", "", {0, 0}, 1, 24, 1, "\t\t\t\b", true},
        {"to the right margin, past the last stop", "", {0, 0}, 70, 80, 1, "\t\t", true},
    };
    for (const frame& f : frames) {
        piped_console t(25, 80);
        virtual_console model(25, 80);
        strict_screen term(25, 80);
        for (console* c : {static_cast<console*>(t.screen.get()), static_cast<console*>(&model)}) {
            c->move_to(30, 1);
            c->write(f.row_1);
            c->move_to(f.from_column, 1);
        }
        term.feed(t.sent());
        for (console* c : {static_cast<console*>(t.screen.get()), static_cast<console*>(&model)}) {
            for (int column : f.changed)
                if (column != 0) {
                    c->move_to(column, 1);
                    c->write("9");
                }
            c->move_to(f.to_column, f.to_row);
        }
        const std::string sent = t.sent();
        term.feed(sent);
        EXPECT_EQ(term.row_text(1, 80), shown_text(model, 1)) << f.name;
        int at_column, at_row;
        term.cursor(at_column, at_row);
        EXPECT_EQ(at_row, f.to_row) << f.name;
        EXPECT_EQ(at_column, f.to_column) << f.name;
        EXPECT_EQ(sent.find('\t') != std::string::npos, f.tab) << f.name << ": " << sent;
        if (f.wanted) {
            EXPECT_EQ(sent, f.wanted) << f.name;
        }
    }
}

TEST(terminal_console_on_vterm, drawing_only_changes_equals_drawing_afresh) {
    expect_changes_equal_drawing_afresh<vterm_screen>(99);
}

// The same on the strict model, where a relative move that meets a margin of
// the scroll region stops there, as it does on real terminals.
TEST(terminal_console_on_strict_terminal, drawing_only_changes_equals_drawing_afresh) {
    for (unsigned seed : {99u, 7u, 12345u, 4242u})
        expect_changes_equal_drawing_afresh<strict_screen>(seed);
}

TEST(terminal_console_on_vterm, after_a_shell_only_rows_drawn_again_are_repainted) {
    piped_console t(5, 20);
    vterm_screen term(5, 20);
    for (int r = 1; r <= 5; ++r) {
        t.screen->move_to(1, r);
        t.screen->write("editor");
    }
    term.feed(t.sent());
    t.screen->suspend();
    term.feed("\x1b[H\x1b[2Jshell output\r\nmore");
    t.screen->resume();
    t.screen->move_to(1, 2);
    t.screen->write("editor"); // the same bytes as before
    term.feed(t.sent());
    EXPECT_EQ(term.row_text(1, 20), "shell output        ");
    EXPECT_EQ(term.row_text(2, 20), "editor              ");
    EXPECT_EQ(term.row_text(3, 20), std::string(20, ' '));
    t.screen->repaint_all();
    term.feed(t.sent());
    EXPECT_EQ(term.row_text(1, 20), "editor              ");
}

#endif

} // namespace
} // namespace zeb
