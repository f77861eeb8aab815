// The text being edited: one fixed-size record per line in a doubly linked
// list between two sentinels, and the edit position within it.
#pragma once

#include <cstdint>

namespace zeb {

constexpr int line_text_size = 80;     // the text field, NUL included
constexpr int max_line_bytes = 78;     // bytes before the line feed
constexpr int edit_reserve = 5120;     // free bytes kept while editing
constexpr int read_reserve = 32768;    // free bytes kept while reading a file
constexpr int max_store_lines = 32767; // what line_count can count

// Why an operation on the store stopped short: negative, beside each
// operation's own results (0: done; 1 where it says the line structure
// changed). Each operation says what it has done by then, and leaves the
// store whole. None waits, paints or ends the program: its caller at the
// edge, the key loop or a command, tells the user.
constexpr int no_memory = -1;  // no record could be had for a line
constexpr int store_full = -2; // the store holds max_store_lines, the most line_count counts
constexpr int line_full = -3;  // the line has no room for another byte

// One line. text ends in '\n' directly before its NUL, holds at most 78 bytes
// before the '\n', and text[79] is NUL at all times.
struct line_node {
    line_node* up;   // NULL only in a top sentinel
    line_node* down; // NULL only in a bottom (closing) sentinel
    char text[line_text_size];
};

struct line_store {
    line_node* top_sentinel;    // text is an empty line; never a line of the file
    line_node* bottom_sentinel; // text never set or read
    std::int16_t line_count;    // nodes between the sentinels
};

struct edit_position {
    std::int16_t current_line; // index of the current line; -1 before the first read
    line_node* current_node;   // the node of current_line
    std::int16_t cursor_col;   // byte index of the cursor in the current line
    std::int16_t window_row;   // 0-based row of the current line in the text area
    std::int16_t screen_row;   // window_row + 1 between keys
    std::int16_t line_end_col; // index of the current line's '\n' (key loop)
};

extern line_store store;
extern edit_position edit;

// Take the two sentinels and link them; current_node becomes the top one.
// The history starts afresh. Returns 0, or no_memory when the heap has no
// block for them (the store is then unusable, and start-up ends the program).
int init_line_store();

// The store's three changes. Every change of the text goes through one of
// them, so that the history hears of each (history.h); index is the line's
// index at the moment of the change.
//
// Line index, the node, takes text: a line text ('\n' before its NUL, at
// most 78 bytes before it) that is not the node's own.
void set_line_text(line_node* node, std::int16_t index, const char* text);
// The node, its text set, becomes line index, linked below above (line
// index - 1, or the top sentinel); line_count grows by one.
void add_line(line_node* node, line_node* above, std::int16_t index);
// Line index, the node, leaves the store; line_count drops by one. The
// node keeps its text and is the caller's.
void remove_line(line_node* node, std::int16_t index);

// The node of line n by the shortest of three walks (from the current line,
// from line 0, from the last line). n below 0 gives line 0; n of line_count
// or more gives the last line. Changes nothing.
line_node* find_line(std::int16_t n);

// A line record from the heap, or nullptr when there is none or when taking
// it would leave less than reserve bytes free (the record is then given
// back). Fields are not set.
line_node* take_line_node(std::uint32_t reserve);

// The record for a line added while editing: take_line_node(edit_reserve).
line_node* new_line_node();

// Give a record back to the heap for good (a line no list holds any more);
// the next record taken may be this one.
void give_back_line_node(line_node* node);

// Link node into a list directly below above (a line or a sentinel); for a
// line of the store, add_line.
void link_below(line_node* node, line_node* above);

// Take node out of the list it is in, linking its neighbours.
void unlink_node(line_node* node);

// The first rule of the store that does not hold, in a few words ("line 3:
// no NUL at index 79"), or nullptr when all hold: both sentinels end the list
// (top has no up, bottom no down); links agree both ways; every line has NUL
// at index 79, '\n' directly before its first NUL (so at most 78 bytes
// before it) and no '\n' inside; line_count counts the lines; current_node is
// line current_line (before the first read: current_line -1 on the top
// sentinel of an empty store). The text stays valid until the next call.
const char* line_store_fault();

// In a build with ZEB_CHECK_STORE (the sanitizer build): stop the program
// with the fault on standard error when line_store_fault finds one, naming
// the step `after`. Elsewhere it does nothing and costs nothing.
#ifdef ZEB_CHECK_STORE
void check_line_store(const char* after);
#else
inline void check_line_store(const char*) {}
#endif

// Byte length of a NUL-terminated line text.
std::int16_t text_length(const char* text);

// The index of the current line's '\n': its length less one, the column
// where the line ends.
std::int16_t current_line_end();

} // namespace zeb
