// Page moves on the terminal console: rows that the terminal shows already
// are scrolled into place, and what the screen shows is what was drawn.
#include "platform/terminal_console.h"
#include "platform/virtual_console.h"
#include "strict_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace zeb {
namespace {

constexpr int rows = 25, columns = 80;

// The console draws into a pipe; the strict terminal model reads the other
// end, so that a move that a real terminal stops at a margin stops there too.
class scroll_screen {
  public:
    scroll_screen() : term_(rows, columns) {
        if (pipe(fds_) != 0) std::abort();
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        screen = std::make_unique<terminal_console>(fds_[1], rows, columns);
    }
    ~scroll_screen() {
        screen.reset();
        close(fds_[0]);
        close(fds_[1]);
    }
    // Flush into the terminal; the bytes sent.
    std::string flush() {
        screen->flush();
        std::string bytes;
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, n);
        term_.feed(bytes);
        // Nothing that terminals would show differently.
        EXPECT_TRUE(term_.disputes().empty()) << term_.disputes().front();
        return bytes;
    }
    // A row of the terminal as UTF-8, without trailing blanks.
    std::string row(int r) const { return term_.row(r); }
    // Bytes that another program writes to the terminal in between.
    void feed(const std::string& bytes) { term_.feed(bytes); }
    void cursor(int& column, int& row) const {
        column = term_.cursor_column();
        row = term_.cursor_row();
    }
    // The character at a cell; ' ' for an empty one.
    std::uint32_t cell(int column, int row) const { return term_.at(row, column).ch; }
    std::unique_ptr<terminal_console> screen;

  private:
    int fds_[2];
    test::strict_terminal term_;
};

std::string line_text(int n) {
    char text[80];
    std::snprintf(text, sizeof text, "line %05d %.*s", n, n % 50 + 5,
                  "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz");
    return text;
}

// The same numbers on every run: 0 <= next(n) < n.
struct random_numbers {
    unsigned state;
    int operator()(int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    }
};

// Draw lines top.. on rows 2..24 as the editor does: every row painted
// again and cleared after its text, the status line on row 1.
void draw_page(console& c, int top) {
    for (int r = 2; r <= 24; ++r) {
        c.move_to(1, r);
        c.write(line_text(top + r - 2).c_str());
        c.clear_to_end_of_row();
    }
    c.move_to(1, 1);
    c.printf("status Y%d", top);
    c.clear_to_end_of_row();
    c.move_to(1, 2);
}

TEST(terminal_console_scroll, a_page_move_sends_only_the_new_rows) {
    struct move {
        int from, to;
    };
    for (move m :
         {move{0, 11}, move{11, 0}, move{100, 101}, move{100, 99}, move{40, 62}, move{62, 40}}) {
        scroll_screen t;
        draw_page(*t.screen, m.from);
        t.flush();
        draw_page(*t.screen, m.to);
        std::string sent = t.flush();
        int shift = m.to - m.from;
        for (int r = 2; r <= 24; ++r) EXPECT_EQ(t.row(r), line_text(m.to + r - 2)) << r;
        EXPECT_EQ(t.row(1), "status Y" + std::to_string(m.to));
        // Only the rows new to the screen are sent: a row is at most 80
        // bytes here, and a little goes to the scroll and the status line.
        int new_rows = std::min(shift < 0 ? -shift : shift, 23);
        EXPECT_LE(sent.size(), static_cast<std::size_t>(new_rows * 80 + 60)) << "shift " << shift;
    }
}

TEST(terminal_console_scroll, a_page_of_new_rows_and_a_single_row_move_no_region) {
    scroll_screen t;
    draw_page(*t.screen, 0);
    t.flush();
    draw_page(*t.screen, 500); // nothing in common with what is shown
    std::string sent = t.flush();
    EXPECT_EQ(sent.find("r\x1b["), std::string::npos) << "no scroll region";
    for (int r = 2; r <= 24; ++r) EXPECT_EQ(t.row(r), line_text(500 + r - 2));
    t.screen->move_to(1, 5);
    t.screen->write("changed");
    t.screen->clear_to_end_of_row();
    sent = t.flush();
    EXPECT_EQ(sent.find('r'), std::string::npos);
    EXPECT_EQ(t.row(5), "changed");
}

// A row the program did not draw on since the last flush is never moved:
// here row 24 keeps a message while the rows above it move.
TEST(terminal_console_scroll, rows_not_drawn_again_stay_where_they_are) {
    scroll_screen t;
    draw_page(*t.screen, 0);
    t.screen->move_to(1, 24);
    t.screen->write("message");
    t.screen->clear_to_end_of_row();
    t.flush();
    for (int r = 2; r <= 23; ++r) {
        t.screen->move_to(1, r);
        t.screen->write(line_text(5 + r - 2).c_str());
        t.screen->clear_to_end_of_row();
    }
    t.flush();
    for (int r = 2; r <= 23; ++r) EXPECT_EQ(t.row(r), line_text(5 + r - 2));
    EXPECT_EQ(t.row(24), "message");
}

// A double-byte character in the first or last columns moves with its row;
// only one cut by a narrower window's edge comes apart.
TEST(terminal_console_scroll, pairs_at_the_edges_move_whole) {
    scroll_screen t;
    const std::string kanji = "\x8a\xbf"; // U+6F22
    std::string row_text = kanji + std::string(76, 'x') + kanji;
    for (int r = 2; r <= 5; ++r) {
        t.screen->move_to(1, r);
        t.screen->write(row_text.c_str());
    }
    t.flush();
    t.screen->move_to(1, 2);
    t.screen->delete_row();
    t.screen->move_to(1, 3);
    t.screen->insert_row();
    t.flush();
    auto cell = [&](int column, int row) { return t.cell(column, row); };
    for (int r : {2, 4, 5}) {
        EXPECT_EQ(cell(1, r), 0x6F22u) << r;
        EXPECT_EQ(cell(79, r), 0x6F22u) << r;
    }
    EXPECT_EQ(cell(1, 3), ' ');

    // A window from column 2: the pair at columns 1-2 is cut, the one at
    // 79-80 moves whole.
    t.screen->set_window(2, 1, 80, 25);
    t.screen->move_to(1, 4);
    t.screen->delete_row();
    t.flush();
    EXPECT_EQ(cell(1, 4), '?');
    EXPECT_EQ(cell(79, 4), 0x6F22u);
}

// Moves of every size in both directions, mixed with rows left alone and a
// row changed in between: the terminal always shows what the program drew.
TEST(terminal_console_scroll, terminal_equals_the_program_s_drawing_through_many_moves) {
    scroll_screen t;
    virtual_console model(rows, columns);
    random_numbers next{12345};
    int top = 1000;
    for (int frame = 0; frame < 200; ++frame) {
        top += static_cast<int>(next(49)) - 24;
        unsigned kind = next(6);
        for (console* c : {static_cast<console*>(t.screen.get()), static_cast<console*>(&model)}) {
            if (kind == 0 || kind == 1) { // one row up or down, as the editor scrolls
                c->move_to(1, 2);
                if (kind == 0) {
                    c->delete_row();
                    c->move_to(1, 24);
                } else {
                    c->insert_row();
                }
                c->write(line_text(top).c_str());
                c->clear_to_end_of_row();
            } else if (kind == 2) {
                for (int r = 3; r <= 20; ++r) {
                    c->move_to(1, r);
                    c->write(line_text(top + r).c_str());
                    c->clear_to_end_of_row();
                }
            } else {
                draw_page(*c, top);
            }
            if (frame % 7 == 0) {
                c->move_to(10, 12);
                c->write("edit");
            }
        }
        t.flush();
        for (int r = 1; r <= rows; ++r) {
            std::string expected = model.row_bytes(r);
            expected.erase(expected.find_last_not_of(' ') + 1);
            ASSERT_EQ(t.row(r), expected) << "frame " << frame << " row " << r;
        }
    }
}

// Random edits as the editor makes them (rows written, cleared, inserted
// and deleted in windows of every height, writes up to the last column,
// a shell that leaves its own scroll region): after every flush the
// terminal shows what the program drew, with the cursor where it put it.
TEST(terminal_console_scroll, terminal_and_cursor_follow_random_edits) {
    scroll_screen t;
    virtual_console model(rows, columns);
    random_numbers next{4242};
    for (int step = 0; step < 400; ++step) {
        const int kind = next(10);
        const int top = 1 + next(rows), bottom = top + next(rows - top + 1);
        const int row = 1 + next(bottom - top + 1), column = 1 + next(columns);
        const std::string text =
            line_text(next(1000)).substr(0, static_cast<std::size_t>(next(70)));
        if (kind == 9) {
            t.flush();
            t.screen->suspend();
            t.feed("\x1b[3;9r\x1b[5Hshell\n\n\n\n\n\n");
            t.screen->resume();
            t.screen->repaint_all();
            continue;
        }
        for (console* c : {static_cast<console*>(t.screen.get()), static_cast<console*>(&model)}) {
            c->set_window(1, top, columns, bottom);
            c->move_to(column, row);
            if (kind <= 2)
                c->delete_row();
            else if (kind <= 4)
                c->insert_row();
            if (kind == 5) c->clear_to_end_of_row();
            if (kind == 6) c->move_to(columns - 1, row);
            c->write(text.c_str());
            c->set_window(1, 1, columns, rows);
            c->move_to(1 + (column * 7) % columns, 1 + (row * 5) % rows);
        }
        if (next(3) == 0) continue; // several edits in one frame
        t.flush();
        for (int r = 1; r <= rows; ++r) {
            std::string expected = model.row_bytes(r);
            expected.erase(expected.find_last_not_of(' ') + 1);
            ASSERT_EQ(t.row(r), expected) << "step " << step << " row " << r;
        }
        int shown_column, shown_row;
        t.cursor(shown_column, shown_row);
        ASSERT_EQ(shown_column, model.cursor_column()) << "step " << step;
        ASSERT_EQ(shown_row, model.cursor_row()) << "step " << step;
    }
}

} // namespace
} // namespace zeb
