// The strict terminal model against tmux: the same bytes shown by both give
// the same screen and cursor. The bytes are the sequences whose rules differ
// between terminals (margins, pending wrap, wide characters) and whole
// streams that the terminal console sends for random drawing.
#include "platform/terminal_console.h"
#include "strict_terminal.h"
#include "tmux_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace zeb::test {
namespace {

struct stream_case {
    std::string name;
    int rows, columns;
    std::string bytes;
    bool disputed = false; // terminals differ: the model says so instead
};

// Each row is addressed absolutely, so no line feed can scroll the screen while it is being
// filled. The numbered rows then show which of them a case moved, and how far.
std::string rows_of_text(int rows) {
    std::string out = "\x1b[H";
    for (int r = 1; r <= rows; ++r) out += "\x1b[" + std::to_string(r) + "Hrow" + std::to_string(r);
    return out;
}

// The rules one by one, each after rows of text so that scrolling shows.
std::vector<stream_case> rule_cases() {
    const std::string text = rows_of_text(25);
    // Exactly one row of an 80-column screen: after it the cursor waits at the last column with a
    // wrap pending, the state that the pending_wrap cases start from.
    const std::string full(80, 'x');
    const std::string save = "\0337", restore = "\0338"; // ESC 7, ESC 8
    // No expected screens are listed, as tmux supplies them. The letter printed at the end of most
    // cases marks where the cursor ended up: in the first case the margins are rows 2 to 11 and
    // the cursor goes 3 down from row 11, so the X belongs on row 11, column 5.
    return {
        {"cud_stops_at_bottom_margin", 25, 80, text + "\x1b[2;11r\x1b[11;5H\x1b[3BX"},
        {"cuu_stops_at_top_margin", 25, 80, text + "\x1b[2;11r\x1b[3;5H\x1b[5AX"},
        {"cud_from_above_the_region", 25, 80, text + "\x1b[3;10r\x1b[1;5H\x1b[20BX"},
        {"cuu_from_below_the_region", 25, 80, text + "\x1b[3;10r\x1b[15;5H\x1b[20AX"},
        {"cud_below_the_region_to_the_edge", 25, 80, text + "\x1b[3;10r\x1b[15;5H\x1b[20BX"},
        {"lf_at_bottom_margin_scrolls", 25, 80, text + "\x1b[2;11r\x1b[11;5H\n\nX"},
        {"lf_at_last_row_outside_region", 25, 80, text + "\x1b[2;11r\x1b[25;5H\n\nX"},
        {"ri_at_top_margin_scrolls", 25, 80, text + "\x1b[2;11r\x1b[2;5H\x1bM\x1bMX"},
        {"ri_at_first_row_outside_region", 25, 80, text + "\x1b[3;11r\x1b[1;5H\x1bMX"},
        {"il_dl_inside_region", 25, 80, text + "\x1b[2;11r\x1b[4;7H\x1b[2LA\x1b[9;3H\x1b[MB"},
        {"il_dl_outside_region", 25, 80, text + "\x1b[2;11r\x1b[14;7H\x1b[2LA\x1b[1;3H\x1b[MB",
         true},
        {"decstbm_homes_the_cursor", 25, 80, text + "\x1b[12;20H\x1b[5;9rH"},
        {"region_reset", 25, 80, text + "\x1b[5;9r\x1b[r\x1b[25;1H\nX"},
        {"pending_wrap_then_text", 25, 80, text + "\x1b[3;1H" + full + "AB"},
        {"pending_wrap_then_cr", 25, 80, text + "\x1b[3;1H" + full + "\rC"},
        {"pending_wrap_then_el", 25, 80, text + "\x1b[3;1H" + full + "\x1b[K", true},
        {"pending_wrap_then_cha", 25, 80, text + "\x1b[3;1H" + full + "\x1b[5GD"},
        {"pending_wrap_then_lf", 25, 80, text + "\x1b[3;1H" + full + "\nE", true},
        {"tabs_and_backspaces", 25, 80,
         text + "\x1b[3;3HA\tB\t\tC\rD\tE\x1b[3;9H\tF\x1b[3;75H\tG\x1b[4;9H\b\bH\rI\bJ"},
        {"pending_wrap_at_bottom_margin", 25, 80, text + "\x1b[2;11r\x1b[11;1H" + full + "F"},
        {"wide_at_last_column_wraps", 25, 80, text + "\x1b[3;80H日本"},
        {"wide_right_half_overwritten", 25, 80, text + "\x1b[3;1H日本語\x1b[3;2HA", true},
        {"wide_left_half_overwritten", 25, 80, text + "\x1b[3;1H日本語\x1b[3;3HA\x1b[3;5H日"},
        {"ambiguous_and_narrow", 25, 80,
         text + "\x1b[3;1H※→±αД─①ｱｶﾞ〓～－\x1b[4;1H\xe2\x80\x94|\xe3\x80\x9c|"},
        {"erase_and_sgr", 25, 80,
         text + "\x1b[0;33mYEL\x1b[m\x1b[0;31;7mRED\x1b[m\x1b[5;4H\x1b[K\x1b[7;1H\x1b[1K"},
        {"cub_cuf_at_edges", 25, 80, text + "\x1b[3;3H\x1b[10DL\x1b[3;70H\x1b[30CR"},
        {"synchronized_update", 25, 80, text + "\x1b[?2026h\x1b[2;5HS\x1b[?2026l"},
        {"ich_dch", 25, 80,
         text + "\x1b[3;1H" + full.substr(0, 79) +
             "\x1b[3;10H\x1b[5@I\x1b[4;3H\x1b[2@AB\x1b[5;2H\x1b[3P" +
             "\x1b[6;1H日本語abc\x1b[6;3H\x1b[2P\x1b[7;1H日本語\x1b[7;3H\x1b[@\x1b[8;75H\x1b[20P"},
        {"dch_inside_a_wide_character", 25, 80, text + "\x1b[3;1H日本語\x1b[3;2H\x1b[P", true},
        {"dch_of_half_a_wide_character", 25, 80, text + "\x1b[3;1H日本語\x1b[3;1H\x1b[P", true},
        {"ich_of_more_than_stays", 25, 80, text + "\x1b[3;1H       abcdefg\r\x1b[72@", true},
        {"ich_pushing_half_a_wide_character_off", 25, 80, text + "\x1b[3;75H日本語\x1b[3;1H\x1b[@",
         true},
        {"decsc_decrc", 25, 80,
         text + "\x1b[3;5H" + save + "\x1b[;10HAB\x1b[2;9r\x1b[20;3HD" + restore + "C\x1b[r"},
        {"decsc_with_a_wrap_pending", 25, 80,
         text + "\x1b[3;1H" + full + save + "\x1b[5;5H" + restore + "X", true},
        {"small_screen", 4, 20, "\x1b[2;3r\x1b[3;1Habc\n\nd\x1b[2;1H\x1bM\x1b[4;1He\n"},
    };
}

// The console writes to a pipe; everything it sends is kept.
class piped_console {
  public:
    piped_console(int rows, int columns) {
        if (pipe(fds_) != 0) std::abort();
        // With an empty pipe, read now fails at once instead of waiting, which is what ends the
        // loop in flush.
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        screen = std::make_unique<terminal_console>(fds_[1], rows, columns);
    }
    ~piped_console() {
        // The console is destroyed while the descriptor it was built on is still open. What it may
        // send at this point does not reach sent, which only flush fills.
        screen.reset();
        close(fds_[0]);
        close(fds_[1]);
    }
    void flush() {
        screen->flush();
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds_[0], chunk, sizeof chunk)) > 0)
            sent.append(chunk, static_cast<std::size_t>(n));
    }
    std::unique_ptr<terminal_console> screen;
    std::string sent;

  private:
    int fds_[2];
};

struct random_numbers {
    unsigned state;
    int operator()(int n) {
        // Unsigned arithmetic wraps around, so the sequence depends on the seed alone. The result
        // comes from the upper bits, as the low bits of such a generator repeat after a few steps.
        // From state 1 the next state is 1103527590, its upper half is 16838, and next(10) gives
        // 8. n must be above zero.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    }
};

// Random drawing as the editor draws: rows painted and cleared after their
// text (ASCII, kanji, characters drawn narrow, half-width kana, control
// bytes), rows painted again from column 1 with a piece put in or taken out
// (a line edited), rows inserted and deleted in windows of the whole width, a
// panel window on the right, flushes in between.
std::string console_stream(unsigned seed, int rows, int columns) {
    random_numbers next{seed};
    piped_console t(rows, columns);
    console& c = *t.screen;
    static const char* const pieces[] = {
        "abc ", "\x93\xfa\x96\x7b", "\x81\xa6", "\x83\xbf",   "\x84\x9f",        "\xb1\xde",
        "\x01", "\x81\xac",         "\xf0\x40", "0123456789", "\x88\x9f\x88\xa0"};
    // The pieces last painted by case 8 on each row, indexed from 1, so entry 0 stays unused. The
    // other cases do not update it: a row may have been scrolled or overwritten by the time its
    // line is painted again.
    std::vector<std::vector<const char*>> lines(static_cast<std::size_t>(rows + 1));
    for (int step = 0; step < 400; ++step) {
        switch (next(10)) {
        case 0:
        case 1:
        case 2: {
            // The position is drawn from the size of the whole screen, so it may exceed the window
            // then in force.
            c.move_to(1 + next(columns), 1 + next(rows));
            std::string text;
            for (int i = next(8); i > 0; --i) text += pieces[next(std::size(pieces))];
            c.write(text.c_str());
            if (next(2)) c.clear_to_end_of_row();
            break;
        }
        case 3:
            c.move_to(1, 1 + next(rows));
            if (next(2))
                c.insert_row();
            else
                c.delete_row();
            break;
        case 4: {
            // Bottom is never above top nor below the screen: with 25 rows and top 20, next(6)
            // gives 0 to 5 and bottom is 20 to 25. Top 25 leaves a window of one row.
            const int top = 1 + next(rows), bottom = top + next(rows - top + 1);
            c.set_window(1, top, columns, bottom);
            break;
        }
        case 5:
            // On 80 columns this is columns 40 to 78, so rows moved inside it leave cells on both
            // sides that must stay.
            c.set_window(columns / 2, 2, columns - 2, rows - 1);
            break;
        case 6:
            c.set_window(1, 1, columns, rows);
            break;
        case 7:
            if (next(4) == 0) c.clear_window();
            break;
        case 8: {
            const int row = 1 + next(rows);
            std::vector<const char*>& line = lines[static_cast<std::size_t>(row)];
            // The position may be the end of the line, where a piece can be inserted but none
            // erased. In that case an erase does nothing and the same text is painted again. Lines
            // of fewer than three pieces only grow.
            const auto at = line.begin() + next(static_cast<int>(line.size()) + 1);
            if (line.size() < 3 || next(2))
                line.insert(at, pieces[next(std::size(pieces))]);
            else if (at != line.end())
                line.erase(at);
            std::string text;
            for (const char* piece : line) text += piece;
            c.move_to(1, row);
            c.write(text.c_str());
            c.clear_to_end_of_row();
            break;
        }
        default:
            t.flush();
            break;
        }
    }
    // Steps drawn after the last random flush would otherwise be missing from the stream.
    t.flush();
    return t.sent;
}

// Needs a case that tmux has already been given and has settled on. A wrong row count ends this
// function before shown is indexed; the caller still goes on to the next case.
void expect_same(tmux_terminal& tmux, const stream_case& c, const strict_terminal& model) {
    std::vector<std::string> shown = tmux.rows(c.name);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.rows)) << c.name;
    for (int r = 1; r <= c.rows; ++r)
        EXPECT_EQ(model.row(r), shown[static_cast<std::size_t>(r - 1)])
            << c.name << " row " << r << "\n"
            << screen_text(model);
    int row, column;
    tmux.cursor(c.name, row, column);
    EXPECT_EQ(model.cursor_row(), row) << c.name;
    // While a wrap is pending tmux may report a column past the right edge; 81 then counts as 80.
    EXPECT_EQ(model.cursor_column(), std::min(column, c.columns)) << c.name;
    EXPECT_TRUE(model.unknown_sequences().empty()) << c.name;
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(model.disputes().empty()) << c.name << ": " << model.disputes().front();
}

TEST(strict_terminal, shows_what_tmux_shows) {
    tmux_terminal tmux;
    // This leaves the whole test, so the disputed cases, which need no tmux, are not checked
    // either.
    if (!tmux.usable()) GTEST_SKIP() << "tmux cannot be run here";
    std::vector<stream_case> cases = rule_cases();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // Odd seeds get 25 rows and even ones 7; seeds 3 and 6 get 30 columns, the others 80.
        const int rows = seed % 2 ? 25 : 7, columns = seed % 3 ? 80 : 30;
        cases.push_back({"console_" + std::to_string(seed), rows, columns,
                         console_stream(seed, rows, columns)});
    }
    // All cases are handed to tmux first, so that one settle serves them all. The name is the key
    // by which the screen is found again, so it must be unique.
    for (const stream_case& c : cases)
        if (!c.disputed) tmux.show(c.name, c.rows, c.columns, c.bytes);
    tmux.settle();
    for (const stream_case& c : cases) {
        strict_terminal model(c.rows, c.columns);
        model.feed(c.bytes);
        // Both ways are checked: a disputed case must make the model report a dispute, and
        // expect_same demands that the others report none.
        if (c.disputed)
            EXPECT_FALSE(model.disputes().empty()) << c.name;
        else
            expect_same(tmux, c, model);
    }
}

// What the model itself promises beyond tmux: an open synchronized update
// shows the screen from before it, and a byte stream may come in pieces.
TEST(strict_terminal, holds_a_synchronized_update_and_takes_pieces) {
    strict_terminal t(5, 20);
    t.feed("\x1b[2;3Hold");
    t.feed("\x1b[?2026h\x1b[2;3Hnew");
    EXPECT_EQ(t.row(2), "  old");
    EXPECT_EQ(t.cursor_column(), 6);
    const std::string rest = "\x1b[?2026l\x1b[3;1H日本";
    // Single bytes cut the escape sequences and the three-byte characters apart, so the model has
    // to carry an unfinished one over to the next feed.
    for (char b : rest) t.feed(std::string(1, b));
    EXPECT_EQ(t.row(2), "  new");
    EXPECT_EQ(t.row(3), "日本");
    // Two wide characters fill columns 1 to 4.
    EXPECT_EQ(t.cursor_column(), 5);
}

// ESC 8 brings back the pen saved with the cursor, as DEC's terminals, xterm
// and tmux do; one without an ESC 7 before it is disputed.
TEST(strict_terminal, a_saved_cursor_comes_back_with_its_pen) {
    strict_terminal t(5, 20);
    t.feed("\x1b[2;3H\x1b[0;33m\0337\x1b[m\x1b[4;1Hplain\0338Y"); // ESC 7 ... ESC 8
    // The Y lands at row 2, column 3, where ESC 7 was sent, and takes colour 3 from before the
    // reset; the text written in between keeps the default, -1.
    EXPECT_EQ(t.row(2), "  Y");
    EXPECT_EQ(t.at(2, 3).foreground, 3);
    EXPECT_EQ(t.at(4, 1).foreground, -1);
    EXPECT_TRUE(t.disputes().empty());
    // A new terminal is needed here, since the first one already holds a saved cursor.
    strict_terminal fresh(5, 20);
    fresh.feed("\0338");
    EXPECT_FALSE(fresh.disputes().empty());
}

} // namespace
} // namespace zeb::test
