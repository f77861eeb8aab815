// What every fuzz target shares: a fresh editor for each input (a console
// that keeps the window and the cursor, an emptied heap with a chosen budget,
// settings as start-up leaves them), a reader over the input's bytes, a
// scratch file to read, and the checks of the line store and the edit
// position. A failed check prints what broke and aborts, so that libFuzzer
// keeps the input. A fresh start reuses what the run before set up (the
// console, the heap's memory, the scratch file), so that it costs little
// beside the run itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeb::fuzz {

// The input, taken from the front. Past its end every byte reads as 0.
class input {
  public:
    input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    // Up to n bytes (fewer at the end).
    std::string bytes(std::size_t n);
    // The rest of the input up to (not including) the next byte stop, which
    // is consumed; the whole rest when there is none.
    std::string until(std::uint8_t stop);

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Start the program afresh: every heap block given back and the program's
// own budget set (a target may make it smaller afterwards); the program's fresh start
// (start_fresh: settings, store, edit position, rings, earlier replies, files read), with a
// 25x80 screen unless set_screen follows and line limit max_lines; a driver whose operations do
// nothing; an exit handler that throws process_ended; replies that are empty lines.
void start_afresh(std::int16_t max_lines);

// While one lives, the current directory is the scratch directory, emptied
// of everything but the scratch file: what a run writes (`w NAME` typed by
// the fuzzer, a backup) lands there, never where libFuzzer was started, and
// no run finds what the run before it wrote. A failed check goes back before
// it aborts; a sanitizer's report leaves the current directory there, so
// give libFuzzer absolute paths (fuzz/run.sh does).
class in_scratch_dir {
  public:
    in_scratch_dir();
    ~in_scratch_dir();
    in_scratch_dir(const in_scratch_dir&) = delete;
    in_scratch_dir& operator=(const in_scratch_dir&) = delete;

  private:
    int home_fd_;
};

// Make the screen rows x columns and the settings that follow from it.
void set_screen(int rows, int columns);

// The name of a file in the process's scratch directory (in /dev/shm, else
// under /tmp) that now holds exactly these bytes.
const char* scratch_file(const std::string& bytes);

// Read bytes into the store as the first read of a run does; when not even
// the one line of an empty store can be had, the editor ends, as start-up
// ends it.
void read_first_file(const std::string& bytes);

// The checks. `after` names the step just taken, for the report.
// The line store's invariant (line_store_fault).
void check_store(const char* after);
// The window's top line is a line of the file (window_row <= current_line);
// once the window has been brought up to date after a key (settled), also
// 0 <= window_row < text_rows and screen_row = window_row + 1. A command from
// the prompt that adds lines at the bottom row leaves the current line below
// the text area until the next key's update.
void check_window(const char* after, bool settled = true);
// After a horizontal move or an edit: cursor_col between 0 and the line's
// '\n', and not on the second byte of a double-byte character.
void check_cursor(const char* after);
// After a typed byte went in: the cursor follows it, so it may stand past the
// '\n' of a full line, and on a second byte only when the byte typed began a
// double-byte character (its second byte is still to come).
void check_cursor_after_typing(const char* after);

// An edit keeps the cursor off second bytes only where it starts off them:
// true when cursor_col, cut back to the line's '\n', is not on a second byte.
// (A typed first byte, a search match or a jump may leave it on one.)
bool cursor_off_second_byte();
// True when one of `lines` lines from the current one on ends in a first byte
// without its second: a join there pairs that byte with the next line's
// first one, and the cursor, left at the join, stands on a second byte.
bool join_may_pair(int lines);

// True when a rightward move cannot bring the cursor back into the line: it
// stands past the end of the last line (after a vertical move), and a step
// right there does nothing.
bool stuck_past_last_line_end();

[[noreturn]] void fail(const char* after, const char* what);

} // namespace zeb::fuzz
