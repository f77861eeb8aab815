// Reply lines: our own small line editor, as DOS's buffered console input is.
//
// Characters come from a char_source: start-up hands it the simulated PC's
// DOS console input, the path the keyboard drivers read, so that a key typed
// ahead of a prompt is never lost or reordered.
#pragma once

#include <string>
#include <vector>

namespace zeb {

class char_source {
  public:
    virtual ~char_source() = default;
    // The next byte of typed text, 0..255, waiting for it; or special_key
    // plus the IBM PC scan code of a key that has no character (Left is
    // special_key + 0x4B); or what cut the wait short: ending (the program
    // is to end; every call returns it from then on) or resized (the
    // screen's size changed).
    virtual int next_char() = 0;
    static constexpr int special_key = 0x100;
    static constexpr int ending = -2;
    static constexpr int resized = -3;
};

void set_char_source(char_source* source);
char_source* current_char_source();

// What read_reply returns when the user cancels the prompt (ESC alone,
// Ctrl-C or Ctrl-G): the buffer then holds an empty text, and the command
// that asked does nothing.
constexpr int reply_cancelled = -1;

// What read_reply returns when the program is to end (an ending signal, the
// terminal gone): the buffer holds an empty text, as for a cancel, and the
// key loop ends the program at its next wait.
constexpr int reply_ended = -2;

// Whether read_reply's verdict gave no reply: every prompt takes an ending
// as it takes a cancel.
constexpr bool no_reply(int verdict) {
    return verdict < 0;
}

// How many replies each prompt remembers for Up and Down.
constexpr int reply_history_size = 32;

// Read one reply line into buffer (size bytes, NUL-terminated; at most
// size - 1 bytes are kept, never half a double-byte character; a character
// that does not fit rings the bell). The reply is edited where the console
// cursor stands, from there to the window's right edge: it scrolls sideways
// so that the cursor is always in view, and a double-byte character is never
// shown cut. Left, Right, Home, End, Del and Backspace work a whole
// character at a time, Ctrl-U empties the reply; Up and Down recall the
// earlier replies given at the prompt named history (none: no recall). Enter
// ends; the line end is not stored. A new screen size shows the reply again
// and it goes on (the key loop follows the size once the command is done).
// Returns the length, or reply_cancelled, or reply_ended.
int read_reply(char* buffer, int size, const char* history = nullptr);

// As read_reply, for a file name: Enter does not take a name that would not
// name what was typed (see typed_name_round_trips); the user is told so at
// the prompt and goes on editing.
int read_name_reply(char* buffer, int size, const char* history);

// Whether some character in bytes [offset, offset + length) of the last
// reply read was typed in the other form of its CP932 code (see
// other_form_cp932), so that a name taken from it would not be the name
// typed.
bool last_reply_typed_other_form(int offset, int length);

// Forget every prompt's earlier replies.
void reset_reply_history();

// The reply being edited: its CP932 bytes, the cursor as a byte offset, and
// for each byte whether its character was typed in the other form. Pure
// editing, no screen: read_reply drives it.
class reply_editor {
  public:
    explicit reply_editor(int capacity) : capacity_(capacity) {}

    const std::string& text() const { return text_; }
    int cursor() const { return cursor_; }
    bool typed_other_form(int offset, int length) const;

    // Insert one character (1 or 2 bytes) at the cursor; false when it does
    // not fit, and nothing changes.
    bool insert(const char* bytes, int count, bool other_form = false);
    // Remove the character before / at the cursor, or move the cursor over
    // it; false when there is none.
    bool backspace();
    bool remove();
    bool left();
    bool right();
    void home() { cursor_ = 0; }
    void end() { cursor_ = static_cast<int>(text_.size()); }
    void clear();
    // Replace the text (a recalled reply), cut to the capacity at a whole
    // character; the cursor goes to its end.
    void assign(const std::string& text, const std::vector<bool>& other_form);
    const std::vector<bool>& other_forms() const { return other_form_; }

    // The part shown in columns columns: bytes [first, last) with the cursor
    // at a column inside them or just after. first stays where it was as long
    // as that keeps the cursor in view; neither end cuts a character.
    void view(int columns, int& first, int& last);

  private:
    int char_length(int at) const; // bytes of the character at a boundary
    int previous(int at) const;    // the boundary before at
    int boundary_at_or_after(int at) const;
    std::string text_;
    std::vector<bool> other_form_;
    int cursor_ = 0;
    int capacity_;
    int first_ = 0; // the first byte shown
};

} // namespace zeb
