// The terminal console: the terminal's grid, the frame that brings it up to
// the program's, the scroll finder, and the one write of each frame.
#include "platform/terminal_console.h"

#include "platform/cp932_table.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/write_all.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace zeb {

namespace {

// What a terminal cell shows. A pair's glyph sits in its first column; its
// second column holds a continuation (the terminal draws the glyph two
// columns wide) or a pad (the glyph is drawn narrow and the second column is
// kept blank by us).
constexpr std::uint32_t single_key = 0x100;     // | the byte
constexpr std::uint32_t pair_key = 0x10000;     // | lead << 8 | trail
constexpr std::uint32_t geta_key = 0x20000;     // a pair with no glyph
constexpr std::uint32_t stand_in_key = 0x30000; // a byte with no glyph
constexpr std::uint32_t continuation_key = 0x40000;
constexpr std::uint32_t pad_key = 0x50000;

constexpr std::uint32_t blank_key = single_key | ' ';

// A frame that draws text on more rows than this is sent as one synchronized
// update, so that the user never sees half of it. A row that only has its end
// erased or its cells shifted counts for nothing: one sequence does it. A
// status field's digits are a row: the frame of a typed character, or of a
// line split in two, stays a few bytes.
constexpr int rows_without_sync = 2;
// Fewer trailing blanks than this are cheaper written than erased.
constexpr int shortest_erase = 3;
// Rows saved by a scroll of a region, at the least, to be worth its bytes.
constexpr int shortest_scroll = 2;

// A row's cells as one number (FNV-1a over each cell's glyph and attributes).
template <typename cell> std::uint64_t hash_cells(const cell* cells, int count) {
    std::uint64_t h = 14695981039346656037ULL;
    for (int i = 0; i < count; ++i)
        h = (h ^ (cells[i].key | std::uint64_t{cells[i].attributes} << 32)) * 1099511628211ULL;
    return h;
}

bool is_second_column(std::uint32_t key) {
    return key == continuation_key || key == pad_key;
}

// The geta mark, the customary stand-in for a character that cannot be shown.
constexpr unsigned char geta_lead = 0x81, geta_trail = 0xAC;

// The glyph a cell shows in its first column; nullptr for a stand-in.
const glyph* glyph_of(std::uint32_t key) {
    if (key == geta_key) return &pair_glyph(geta_lead, geta_trail);
    if (key >= pair_key && key < geta_key)
        return &pair_glyph(static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key));
    if (key >= single_key && key < pair_key) return &single_glyph(static_cast<unsigned char>(key));
    return nullptr;
}

// About the bytes that drawing a cell sends, told from its kind alone (the
// UTF-8 forms of the glyphs): cheap enough to weigh many cells.
int estimated_bytes(std::uint32_t key) {
    if (key >= single_key && key < pair_key) return (key & 0xFF) < 0x80 ? 1 : 3;
    if (key >= pair_key && key <= geta_key) return 3;
    return key == stand_in_key ? 1 : 0;
}

// The bytes that drawing a cell sends (send_glyph); none for a second column.
template <typename cell> std::size_t glyph_bytes(const cell& c) {
    if (c.key == continuation_key || c.key == pad_key) return 0;
    const glyph* g = glyph_of(c.key);
    return g && g->length ? g->length : c.key == geta_key ? 2 : 1;
}

// Send all of bytes. A terminal that takes no more for a while (output held
// by XOFF or Scroll Lock, a stalled link, with O_NONBLOCK left on it by an
// earlier program) is waited for as long as it holds, in rounds, so that an
// ending signal that comes meanwhile is not kept waiting. False when some of
// the bytes were not sent: the terminal is gone (EPIPE, EIO) or the program
// is to end.
bool write_fully(int fd, const std::string& bytes) {
    struct in_rounds_until_an_ending final : write_patience {
        // A write cut short by the signal sends part: the ending is seen
        // before the next one could wait again.
        bool may_go_on() const override { return !pending_ending_signal(); }
        bool wait_for_room(int held) const override {
            constexpr int round_ms = 1000;
            pollfd waiting{held, POLLOUT, 0};
            return poll(&waiting, 1, round_ms) >= 0 || errno == EINTR;
        }
    } const patience;
    // Any other failure: the terminal is gone, nothing left to show it to.
    return write_all(fd, bytes.data(), bytes.size(), patience);
}

} // namespace

terminal_console::terminal_console(int out_fd, int rows, int columns, bool follow_size)
    : cell_grid(rows, columns), out_fd_(out_fd), follow_size_(follow_size),
      size_changes_seen_(terminal_size_changes()) {
    follow_grid_size();
}

void terminal_console::resize(int rows, int columns) {
    resize_grid(rows, columns);
    follow_grid_size();
}

// The terminal's grid and the writer take the program's grid's size.
void terminal_console::follow_grid_size() {
    shown_rows_.resize(static_cast<std::size_t>(rows_ + 1));
    writer_.reset(rows_, columns_);
    set_terminal_rows(rows_);
    repaint_all();
}

void terminal_console::frame_out_of_step(int top, int bottom) {
    frame_in_step_.resize(static_cast<std::size_t>(rows_ + 1));
    std::fill(frame_in_step_.begin() + top, frame_in_step_.begin() + bottom + 1, 0);
}

void terminal_console::repaint_all() {
    frame_out_of_step(1, rows_);
    shown_.assign(static_cast<std::size_t>(rows_ * columns_), shown_cell{});
    for (int r = 1; r <= rows_; ++r) shown_rows_[static_cast<std::size_t>(r)] = r - 1;
    mark_all_unknown();
    writer_.forget();
}

void terminal_console::take_new_size() {
    if (!follow_size_) return;
    const unsigned changes = terminal_size_changes();
    if (changes == size_changes_seen_) return;
    size_changes_seen_ = changes;
    screen_size now{};
    if (terminal_size(out_fd_, now) && (now.rows != rows_ || now.columns != columns_))
        resize(now.rows, now.columns);
    else
        repaint_all(); // the terminal may have redrawn itself all the same
}

screen_size terminal_console::size() {
    take_new_size();
    return {rows_, columns_};
}

terminal_console::shown_cell& terminal_console::shown(int column, int row) {
    return shown_[static_cast<std::size_t>(shown_rows_[static_cast<std::size_t>(row)] * columns_ +
                                           (column - 1))];
}

const terminal_console::shown_cell& terminal_console::shown(int column, int row) const {
    return shown_[static_cast<std::size_t>(shown_rows_[static_cast<std::size_t>(row)] * columns_ +
                                           (column - 1))];
}

// Whole rows moved in the program's grid: they move on the terminal (and in
// what it shows) too; the row that comes in is blank in both.
void terminal_console::rows_moved(int top, int bottom, bool insert) {
    // Rows moving up past a bottom row that the terminal shows blank: the
    // blank row that comes in is that row, so the rows above it are all that
    // move (a region that ends above a blank last row scrolls by one byte).
    auto blank_row = [&](int r) {
        return std::all_of(&shown(1, r), &shown(1, r) + columns_, [](const shown_cell& c) {
            return c == shown_cell{blank_key, 0};
        });
    };
    if (!insert && bottom > top + 1 && blank_row(bottom)) --bottom;
    move_grid_rows(shown_, shown_rows_, columns_, shown_cell{blank_key, 0}, top, bottom,
                   insert ? -1 : 1);
    frame_out_of_step(top, bottom);
    writer_.scroll_rows(top, bottom, insert ? -1 : 1);
    rows_moved_ = true;
}

// The row as the terminal is to show it. Only the columns drawn on are
// worked out; the rest the terminal shows already (unless it shows nothing
// known of the row: then all of it is). Returns the columns worked out.
cell_grid::column_span terminal_console::render_row(int row, std::vector<shown_cell>& out) {
    out.resize(static_cast<std::size_t>(columns_ + 2));
    out.front() = out.back() = shown_cell{};
    int first = 1, last = columns_;
    const column_span& span = drawn(row);
    if (shown(1, row).key != 0 && !span.empty()) {
        if (!frame_in_step_[static_cast<std::size_t>(row)])
            std::copy_n(&shown(1, row), columns_, out.begin() + 1);
        // From a character's first byte to the one after the last drawn on.
        first = std::max(span.first - 1, 1);
        while (first > 1 && at(first, row).role == trail) --first;
        last = std::min(span.last + 1, columns_);
    }
    for (int c = first; c <= last; ++c) {
        const cell& here = at(c, row);
        auto attributes = static_cast<std::uint8_t>(here.colour);
        auto byte = static_cast<unsigned char>(here.byte);
        if (here.role == lead && c < columns_ && at(c + 1, row).role == trail) {
            auto second = static_cast<unsigned char>(at(c + 1, row).byte);
            const glyph& g = pair_glyph(byte, second);
            if (g.length == 0) {
                out[c] = {geta_key, attributes};
                out[c + 1] = {continuation_key, attributes};
            } else {
                out[c] = {pair_key | byte << 8 | second, attributes};
                out[c + 1] = {g.columns == 2 ? continuation_key : pad_key, attributes};
            }
            ++c;
        } else if (single_glyph(byte).length) {
            out[c] = {single_key | byte, attributes};
        } else {
            out[c] = {stand_in_key, static_cast<std::uint8_t>(attributes | reverse_attribute)};
        }
    }
    return {first, last};
}

void terminal_console::send_glyph(const shown_cell& wanted) {
    const glyph* g = glyph_of(wanted.key);
    if (g && g->length)
        writer_.text(g->bytes, g->length);
    else if (wanted.key == geta_key)
        writer_.text("??", 2); // a charset without the geta mark
    else
        writer_.text("?", 1);
}

// Cells from column first on that the terminal shows already, up to column
// end, are passed over when a cursor move costs less than sending them
// again; or a tab takes the cursor to a tab stop among them, and only the
// cells from there are sent again. Returns the column sending goes on from:
// first, a tab stop, or end. A glyph drawn narrow in two columns is always
// passed over: it is placed by number.
int terminal_console::pass_over(int row, int first, int end,
                                const std::vector<shown_cell>& wanted) const {
    // The last tab stop before end, where a glyph starts, right of the
    // cursor on this row (only then are the tabs to it known).
    int stop = tab_stop_before(end);
    const int cursor = writer_.row() == row ? writer_.column() : 0;
    if (stop <= first || cursor == 0 || cursor >= stop ||
        is_second_column(wanted[static_cast<std::size_t>(stop)].key))
        stop = 0;
    int bytes = 0, bytes_from_stop = 0;
    for (int c = first; c < end; ++c) {
        const shown_cell& w = wanted[static_cast<std::size_t>(c)];
        if (w.key == pad_key || !writer_.attributes_are(w.attributes)) return end;
        const auto glyph = static_cast<int>(glyph_bytes(w));
        bytes += glyph;
        if (stop != 0 && c >= stop) bytes_from_stop += glyph;
    }
    int best = bytes, from = first;
    if (stop != 0 && tabs_to(cursor, stop) + bytes_from_stop < best) {
        best = tabs_to(cursor, stop) + bytes_from_stop;
        from = stop;
    }
    // A move takes three bytes at the least, unless it is tabs.
    if ((best > 3 || (best > 1 && is_tab_stop(end))) &&
        static_cast<int>(writer_.cursor_motion(row, end).size()) < best)
        from = end;
    return from;
}

// A move takes four bytes or so: cells that are right already cost what
// sending them again costs, up to that, where more have to be sent after them.
constexpr int move_bytes = 4;

// The bytes still to be sent for columns at..columns_ of row, were the
// terminal's cells from there moved right by shift columns (left when shift
// < 0; plain blanks come in): the glyphs that differ, a move over each run
// of cells that are right between them, and blanks past the frame's last
// glyph (content_end) at most an erase; the terminal shows none past
// shown_end. Counted up to limit.
int terminal_console::bytes_after_shift(int row, int at, int shift, int content_end, int shown_end,
                                        const std::vector<shown_cell>& wanted, int limit) const {
    static const shown_cell blank{blank_key, 0};
    const shown_cell* shown_row = &shown(1, row) - 1; // by column
    const shown_cell* want = wanted.data();
    // Columns moved_first..moved_last take the cells moved; the rest blanks.
    const int moved_first = shift > 0 ? at + shift : at;
    const int moved_last = shift > 0 ? columns_ : columns_ + shift;
    int bytes = 0, passed = 0; // passed: bytes of right cells since the last sent
    auto weigh = [&](int c, const shown_cell& there) {
        if (want[c] == there) {
            passed += estimated_bytes(want[c].key);
        } else {
            bytes += std::min(passed, move_bytes) + estimated_bytes(want[c].key);
            passed = 0;
        }
    };
    const int glyphs_end = std::min(content_end, columns_);
    int c = at;
    for (; c < std::min(moved_first, glyphs_end + 1); ++c) weigh(c, blank);
    for (; c <= std::min(moved_last, glyphs_end) && bytes < limit; ++c)
        weigh(c, shown_row[c - shift]);
    for (; c <= glyphs_end && bytes < limit; ++c) weigh(c, blank);
    // Past the last glyph only blanks are wanted: an erase at most.
    int blanks = 0;
    const int moved_end = std::min(columns_, shown_end + shift); // blanks after it
    for (c = std::max(at, glyphs_end + 1); c <= moved_end && blanks < shortest_erase; ++c) {
        const int from = c - shift;
        blanks += from >= at && from <= columns_ && !(shown_row[from] == blank);
    }
    return bytes + blanks;
}

// The terminal shows the row, from some column at on, as the frame wants it,
// only some columns to the right or left (text typed or deleted in the
// middle of a line, a status field one digit longer or shorter): those cells
// can be moved there with one CSI @ or CSI P, where that costs fewer bytes
// than sending them again. The move may start at first, the first column
// that differs, by any number of columns (a line split at first), or a
// column or two into a later run of cells that differ, by a character's
// width (a digit changed before it). Only whole characters move: a wide
// glyph is never cut at the column the move starts at, where the cells
// deleted end, or at the right edge where cells inserted push others off. No
// move: count 0.
terminal_console::cell_shift
terminal_console::find_shift(int row, int first, int last,
                             const std::vector<shown_cell>& wanted) const {
    static const shown_cell blank{blank_key, 0};
    const shown_cell* shown_row = &shown(1, row) - 1; // by column
    const shown_cell* want = wanted.data();
    // A move costs three bytes at the least: fewer cells that differ cannot
    // pay for it; and blanks alone are not worth moving.
    if (last - first < 3) return {};
    int differing = 0;
    for (int c = first; c <= last && differing <= 3; ++c) differing += !(want[c] == shown_row[c]);
    if (differing <= 3 || shown_row[first].key == 0) return {};
    int shown_end = columns_;
    while (shown_end >= first && shown_row[shown_end] == blank) --shown_end;
    if (shown_end < first) return {};
    int content_end = columns_;
    while (content_end >= first && want[content_end] == blank) --content_end;
    int best = bytes_after_shift(row, first, 0, content_end, shown_end, wanted, 1 << 30);
    cell_shift chosen;
    // The cells from at on moved by shift, when what first..at - 1 costs as
    // it is (before) leaves room: the cheapest so far is chosen. The first
    // cell moved is known to land where it is wanted.
    auto consider = [&](int at, int shift, int before) {
        const int size = ecma48_writer::shift_size(shift);
        if (before + size >= best) return;
        // An insert keeps at least as many cells as it puts in: tmux leaves
        // some cells of a bigger one as they were.
        if (shift > 0 && 2 * shift > columns_ - at + 1) return;
        if (is_second_column(shown_row[shift > 0 ? columns_ - shift + 1 : at - shift].key)) return;
        const int bytes =
            before + size +
            bytes_after_shift(row, at, shift, content_end, shown_end, wanted, best - before - size);
        if (bytes < best) {
            best = bytes;
            chosen = {at, shift};
        }
    };
    // before: the bytes that first..at - 1 cost, sent as they are; into: the
    // columns since the run of differing cells that at is in began.
    for (int at = first, before = 0, passed = 0, into = 0; at <= last && before + 3 < best; ++at) {
        const bool differs = !(want[at] == shown_row[at]);
        into = differs && (at == first || want[at - 1] == shown_row[at - 1]) ? 0 : into + 1;
        const bool whole = !is_second_column(shown_row[at].key) && !is_second_column(want[at].key);
        const int widest = !whole ? 0 : at == first ? columns_ - at : into <= 2 ? 2 : 0;
        // Blanks are not worth moving: a delete must bring a glyph to at, an
        // insert must move the glyph at at.
        const bool deletes = !(want[at] == blank), inserts = !(shown_row[at] == blank);
        for (int n = 1; n <= std::min(widest, columns_ - at); ++n) {
            if (deletes && want[at] == shown_row[at + n]) consider(at, -n, before);
            if (inserts && want[at + n] == shown_row[at]) consider(at, n, before);
        }
        if (!differs) {
            passed += estimated_bytes(want[at].key);
        } else {
            before +=
                (at > first ? std::min(passed, move_bytes) : 0) + estimated_bytes(want[at].key);
            passed = 0;
        }
    }
    return chosen;
}

// The cells of row from shift.at on move by shift.count columns.
void terminal_console::apply_shift(int row, cell_shift shift) {
    writer_.move_cursor(row, shift.at);
    writer_.shift_cells(shift.count);
    shown_cell* cells = &shown(1, row) - 1; // by column
    const shown_cell blank{blank_key, 0};
    const int at = shift.at, n = shift.count > 0 ? shift.count : -shift.count;
    if (shift.count > 0) {
        std::copy_backward(cells + at, cells + columns_ + 1 - n, cells + columns_ + 1);
        std::fill(cells + at, cells + at + n, blank);
    } else {
        std::copy(cells + at + n, cells + columns_ + 1, cells + at);
        std::fill(cells + columns_ + 1 - n, cells + columns_ + 1, blank);
    }
}

bool terminal_console::paint_cells(int row, int first, int last,
                                   const std::vector<shown_cell>& wanted) {
    bool glyphs = false;
    int send_until = first; // cells before it are sent even where right already
    for (int c = first; c <= last; ++c) {
        const shown_cell& w = wanted[static_cast<std::size_t>(c)];
        if (c >= send_until && w == shown(c, row) && !is_second_column(w.key)) {
            int end = c + 1;
            while (end <= last && wanted[static_cast<std::size_t>(end)] == shown(end, row)) ++end;
            if (end > last) return glyphs; // the rest is right already
            if (!is_second_column(wanted[static_cast<std::size_t>(end)].key)) {
                const int from = pass_over(row, c, end, wanted);
                send_until = end; // cells right already, from column from on
                if (from > c) {
                    c = from - 1;
                    continue;
                }
            }
        }
        shown(c, row) = w;
        if (is_second_column(w.key)) continue; // drawn with its first column
        writer_.move_cursor(row, c);
        writer_.set_attributes(w.attributes);
        glyphs = true;
        bool pair = w.key >= pair_key && w.key <= geta_key;
        if (pair && wanted[static_cast<std::size_t>(c + 1)].key == pad_key) {
            // A glyph that the terminal may draw one column wide or two:
            // blank both columns, draw it in the first, and place the cursor
            // by number afterwards, so that it ends at the second either way.
            writer_.text("  ", 2);
            writer_.cursor_is_at(row, 0);
            writer_.move_cursor(row, c);
            send_glyph(w);
            writer_.cursor_is_at(row, 0);
            continue;
        }
        send_glyph(w);
        int width = pair ? 2 : 1;
        writer_.cursor_is_at(row, c + width <= columns_ ? c + width : 0); // 0: wrap pending
    }
    return glyphs;
}

// Only the columns that render_row worked out (span) can differ from what
// the terminal shows. True when glyphs were sent.
bool terminal_console::paint_row(int row, const std::vector<shown_cell>& wanted, column_span span) {
    auto want = [&](int c) { return wanted[static_cast<std::size_t>(c)]; };
    int first = span.first, last = span.last;
    // Columns first..last become the span of what differs; false when none.
    auto narrow = [&] {
        while (first <= last && want(first) == shown(first, row)) ++first;
        if (first > last) return false;
        while (want(last) == shown(last, row)) --last;
        // Never draw over half of a glyph: the terminal would drop the rest.
        while (first > 1 &&
               (is_second_column(want(first).key) || is_second_column(shown(first, row).key)))
            --first;
        while (last < columns_ &&
               (is_second_column(want(last + 1).key) || is_second_column(shown(last + 1, row).key)))
            ++last;
        return true;
    };
    if (!narrow()) return false;
    bool glyphs = false;
    if (const cell_shift shift = find_shift(row, first, last, wanted); shift.count != 0) {
        // What comes before the cells that move is sent as it is, then they
        // move; what still differs after them may be anywhere to the edge.
        if (first < shift.at) glyphs = paint_cells(row, first, shift.at - 1, wanted);
        apply_shift(row, shift);
        first = shift.at; // the cursor is there: cells right after it may be sent again
        last = columns_;
        while (last >= first && want(last) == shown(last, row)) --last;
        if (last < first) return glyphs;
        while (last < columns_ &&
               (is_second_column(want(last + 1).key) || is_second_column(shown(last + 1, row).key)))
            ++last;
    }
    // Blanks to the edge may be one erase; a span that ends in a glyph has
    // none to erase.
    const shown_cell blank{blank_key, 0};
    int content_end = columns_;
    if (want(last) == blank)
        while (content_end >= 1 && want(content_end) == blank) --content_end;
    int erase_from = std::max(first, content_end + 1);
    if (last >= erase_from && columns_ - erase_from + 1 >= shortest_erase) {
        if (first < erase_from) glyphs |= paint_cells(row, first, erase_from - 1, wanted);
        writer_.move_cursor(row, erase_from);
        writer_.erase_to_end_of_row();
        for (int c = erase_from; c <= columns_; ++c) shown(c, row) = {blank_key, 0};
        return glyphs;
    }
    return paint_cells(row, first, last, wanted) || glyphs;
}

// Rows that the terminal shows already, only higher or lower than where the
// program has drawn them now (a page move), are moved there with one scroll
// of a region, as curses does, so that only the rows new to the screen are
// sent. The region holds only rows drawn on since the last flush, which are
// compared and drawn in full afterwards anyway. True when rows moved.
bool terminal_console::scroll_moved_rows() {
    const std::vector<std::vector<shown_cell>>& frame = frame_;
    auto dirty = [&](int r) { return !drawn(r).empty(); };
    // Each dirty row hashed once, as the frame wants it and as the terminal
    // shows it, so that finding the shift costs rows, not cells. Two rows
    // with the same hash are taken to be alike: a row taken so wrongly is
    // only drawn in full, as every row of the region is.
    wanted_hashes_.assign(static_cast<std::size_t>(rows_ + 1), 0);
    shown_hashes_.assign(static_cast<std::size_t>(rows_ + 1), 0);
    const std::vector<shown_cell> blank(static_cast<std::size_t>(columns_),
                                        shown_cell{blank_key, 0});
    const std::uint64_t blank_hash = hash_cells(blank.data(), columns_);
    for (int r = 1; r <= rows_; ++r) {
        if (!dirty(r)) continue;
        wanted_hashes_[static_cast<std::size_t>(r)] =
            hash_cells(&frame[static_cast<std::size_t>(r)][1], columns_);
        shown_hashes_[static_cast<std::size_t>(r)] = hash_cells(&shown(1, r), columns_);
    }
    // True when the frame's row r is what the terminal shows on row from.
    auto shows = [&](int r, int from) {
        const std::uint64_t h = wanted_hashes_[static_cast<std::size_t>(r)];
        return h != blank_hash &&
               h == shown_hashes_[static_cast<std::size_t>(from)]; // blank rows come for free
    };
    int best_gain = 0, best_shift = 0, best_top = 0, best_bottom = 0;
    for (int first = 1; first <= rows_; ++first) {
        if (!dirty(first)) continue;
        int last = first;
        while (last < rows_ && dirty(last + 1)) ++last;
        for (int shift = first - last; shift <= last - first; ++shift) {
            if (shift == 0) continue;
            // Rows r whose content the terminal shows on row r + shift.
            int matched = 0, low = 0, high = 0;
            for (int r = std::max(first, first - shift); r <= std::min(last, last - shift); ++r) {
                if (!shows(r, r + shift)) continue;
                ++matched;
                if (low == 0) low = r;
                high = r;
            }
            if (matched == 0) continue;
            int top = shift > 0 ? low : low + shift, bottom = shift > 0 ? high + shift : high;
            int kept = 0; // rows that are right where they are and would move away
            for (int r = top; r <= bottom; ++r) kept += shows(r, r);
            if (matched - kept > best_gain) {
                best_gain = matched - kept;
                best_shift = shift;
                best_top = top;
                best_bottom = bottom;
            }
        }
        first = last;
    }
    if (best_gain < shortest_scroll) return false;

    writer_.scroll_rows(best_top, best_bottom, best_shift);
    move_grid_rows(shown_, shown_rows_, columns_, shown_cell{blank_key, 0}, best_top, best_bottom,
                   best_shift);
    frame_out_of_step(best_top, best_bottom);
    return true;
}

void terminal_console::flush() {
    take_new_size();
    settle_clears();
    const int cursor_row = window_.top + window_.row - 1;
    const int cursor_column = std::min(window_.left + window_.column - 1, columns_);
    // Nothing to send (the key wait flushes before every look at the input).
    if (!drawn_on() && writer_.empty() && writer_.row() == cursor_row &&
        writer_.column() == cursor_column && writer_.region_known())
        return;
    forget_drawing();
    // Cursor moves by line feed need to know where the scroll region ends.
    if (!writer_.region_known()) writer_.set_region(1, rows_);
    // Only rows in this range can have been drawn on; the loop below leaves
    // each of them with nothing to draw.
    const int top = std::max(drawn_rows().top, 1), bottom = std::min(drawn_rows().bottom, rows_);
    forget_drawn_rows();
    int rows_drawn = 0, dirty_rows = 0;
    for (int r = top; r <= bottom; ++r) dirty_rows += !drawn(r).empty();
    frame_.resize(static_cast<std::size_t>(rows_ + 1));
    frame_spans_.resize(static_cast<std::size_t>(rows_ + 1));
    if (dirty_rows > rows_without_sync) {
        for (int r = top; r <= bottom; ++r)
            if (!drawn(r).empty())
                frame_spans_[static_cast<std::size_t>(r)] =
                    render_row(r, frame_[static_cast<std::size_t>(r)]);
        // Rows the program moved itself are not looked for again; rows the
        // finder moves are compared whole.
        if (!rows_moved_ && scroll_moved_rows())
            for (column_span& span : frame_spans_) span = {1, columns_};
    }
    // Where the cursor passes the place the frame leaves it, the frame's end
    // may take it back there by ESC 8.
    auto mark_return = [&] {
        if (writer_.row() == cursor_row && writer_.column() == cursor_column) writer_.mark_return();
    };
    mark_return();
    auto draw = [&](int r) {
        if (drawn(r).empty()) return;
        std::vector<shown_cell>& wanted = frame_[static_cast<std::size_t>(r)];
        column_span& span = frame_spans_[static_cast<std::size_t>(r)];
        if (dirty_rows <= rows_without_sync) span = render_row(r, wanted);
        forget_drawing(r);
        if (paint_row(r, wanted, span)) ++rows_drawn;
        frame_in_step_[static_cast<std::size_t>(r)] = 1;
        mark_return();
    };
    // The row the terminal's cursor is on first: no move takes it there.
    if (writer_.row() >= 1 && writer_.row() <= rows_) draw(writer_.row());
    for (int r = top; r <= bottom; ++r) draw(r);
    rows_moved_ = false;
    writer_.end_at(cursor_row, cursor_column);
    if (writer_.empty()) return;
    // A row move with a row or two drawn after it is one write, small enough
    // for a terminal to take in at once; a frame that draws on more rows is
    // made atomic.
    if (rows_drawn > rows_without_sync) writer_.make_atomic();
    const bool sent = write_fully(out_fd_, writer_.output());
    writer_.output().clear();
    // What was not sent is not shown: the next frame draws the whole screen.
    if (!sent) repaint_all();
}

void terminal_console::suspend() {
    writer_.set_region(1, rows_); // the user's programs get the whole screen
    flush();
    lend_terminal();
    writer_.forget_attributes();
}

void terminal_console::resume() {
    retake_terminal();
    frame_out_of_step(1, rows_);
    shown_.assign(static_cast<std::size_t>(rows_ * columns_), shown_cell{});
    set_all_unknown();
    writer_.forget(); // the user's programs may have set a scroll region
}

} // namespace zeb
