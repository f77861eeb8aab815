// The console text window: the one screen the editor draws on.
//
// Coordinates are 1-based and relative to the current window, a rectangle of
// the screen set with set_window (also 1-based, inclusive). Text is CP932
// bytes; a byte column is a screen column, and a double-byte character takes
// exactly two columns. Writing never scrolls the screen: a line feed moves the
// cursor down one row (to column 1 of the window) and stops at the window's
// bottom row; text that would pass the window's right edge is cut there.
#pragma once

#include <cstddef>

namespace zeb {

struct screen_size {
    int rows;
    int columns;
};

// A window of the screen and the cursor in it, 1-based: what every console
// keeps. The window is always clipped to the screen, the cursor to the window.
struct text_window {
    int left = 1, top = 1, right = 1, bottom = 1;
    int column = 1, row = 1; // the cursor, window-relative

    // The rectangle clipped to a screen of that size; the cursor goes home.
    void set(int new_left, int new_top, int new_right, int new_bottom, screen_size screen);
    // The cursor to column, row, clipped to the window.
    void move(int new_column, int new_row);
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Colours that the standard streams can select with SGR sequences.
enum class text_colour : unsigned char { normal, yellow, red };

class console {
  public:
    virtual ~console() = default;

    // The size of the whole screen, as the terminal reports it now.
    virtual screen_size size() = 0;

    // Make the window the rectangle left..right x top..bottom of the screen,
    // clipped to the screen; the cursor goes to the window's column 1, row 1.
    virtual void set_window(int left, int top, int right, int bottom) = 0;

    // Move the cursor to column, row of the window (clipped to it).
    virtual void move_to(int column, int row) = 0;

    // The cursor's column and row in the window.
    virtual void cursor(int& column, int& row) = 0;

    // Write bytes at the cursor, which moves past them.
    virtual void write(const char* bytes, std::size_t count) = 0;

    // Clear the whole window; the cursor goes to its column 1, row 1.
    virtual void clear_window() = 0;

    // Clear from the cursor to the end of its row in the window.
    virtual void clear_to_end_of_row() = 0;

    // Insert a blank row at the cursor row; the rows below move down and the
    // window's bottom row is lost.
    virtual void insert_row() = 0;

    // Delete the cursor row; the rows below move up and a blank row enters at
    // the window's bottom.
    virtual void delete_row() = 0;

    // Standard output and error output: written at the cursor like write(),
    // but the SGR sequences "\e[33m", "\e[31m" and "\e[m" select the colour
    // of the text that follows instead of being shown.
    virtual void write_stream(const char* bytes, std::size_t count) = 0;

    // Bring the real screen up to date. Called before every wait for input.
    virtual void flush() = 0;

    // Give the terminal back to the user's own mode (for a shell), and take
    // it again afterwards; after resume() rows are drawn whole again as the
    // program paints them.
    virtual void suspend() {}
    virtual void resume() {}

    // Forget what the screen is believed to show: the next flush sends all of
    // it again, so that a repaint mends a screen that another program wrote
    // over.
    virtual void forget_screen() {}

    // Convenience: write a NUL-terminated string / one byte / a format.
    void write(const char* text);
    void put_char(char byte) { write(&byte, 1); }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void stream_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Reads the bytes of the standard streams: the SGR sequences "\e[33m",
// "\e[31m" and "\e[m" select the colour, any other escape sequence is
// dropped, and every other byte is text in the current colour.
class stream_colours {
  public:
    // True when byte is text to draw in colour().
    bool take(char byte);
    text_colour colour() const { return colour_; }

  private:
    char pending_[16] = {};
    int pending_length_ = 0; // bytes of an escape sequence read so far
    text_colour colour_ = text_colour::normal;
};

// The console the program draws on. Start-up installs the terminal console;
// tests install a virtual one.
console& the_console();
void install_console(console* c);

} // namespace zeb
