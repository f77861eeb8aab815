// Reply lines: a small line editor over a source of typed characters.
#include "platform/line_input.h"

#include "platform/console.h"
#include "platform/keyboard.h"

namespace zeb {

namespace {

// Until the simulated PC is there, replies come from the keyboard itself.
class keyboard_source : public char_source {
  public:
    int next_char() override {
        if (pending_ >= 0) {
            int byte = pending_;
            pending_ = -1;
            return byte;
        }
        key_event event = the_keyboard().next_event(-1);
        if (event.type != key_event::kind::text) return special_key;
        if (event.length == 2) pending_ = event.bytes[1];
        return event.bytes[0];
    }

  private:
    int pending_ = -1;
};

keyboard_source keyboard_chars;
char_source* source = nullptr;

bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_trail_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// The length of the last whole character of buffer[0..length).
int last_char_length(const char* buffer, int length) {
    int at = 0, last = 1;
    while (at < length) {
        last = is_lead_byte(static_cast<unsigned char>(buffer[at])) && at + 1 < length ? 2 : 1;
        at += last;
    }
    return last;
}

// Take back the echo of the count bytes that stood from column on. Echo cut
// at the window's edge was never shown, so nothing is erased beyond it.
void unecho(int column, int row, int count) {
    console& screen = the_console();
    screen.move_to(column, row);
    int at, at_row;
    screen.cursor(at, at_row);
    if (at != column) return; // beyond the window's edge
    for (int i = 0; i < count; ++i) screen.put_char(' ');
    screen.move_to(column, row);
}

} // namespace

void set_char_source(char_source* s) {
    source = s;
}
char_source* current_char_source() {
    return source ? source : &keyboard_chars;
}

int read_reply(char* buffer, int size) {
    if (size <= 0) return 0;
    char_source& input = *current_char_source();
    console& screen = the_console();
    int start_column, row; // where the echo begins
    screen.cursor(start_column, row);
    int length = 0;
    int lead = -1; // the first byte of a double-byte character, its second due
    for (;;) {
        screen.flush();
        int c = input.next_char();
        if (c == char_source::special_key || c < 0) continue;
        if (lead >= 0) {
            int first = lead;
            lead = -1;
            if (is_trail_byte(static_cast<unsigned char>(c))) {
                // A character is kept whole or not at all.
                if (length + 2 <= size - 1) {
                    buffer[length++] = static_cast<char>(first);
                    buffer[length++] = static_cast<char>(c);
                    screen.write(buffer + length - 2, 2);
                }
                continue;
            }
            // A lead byte without its second byte is dropped; c counts.
        }
        if (c == '\r' || c == '\n') break;
        if (c == 0x08 || c == 0x7F) {
            if (length > 0) {
                int n = last_char_length(buffer, length);
                length -= n;
                unecho(start_column + length, row, n);
            }
        } else if (c == 0x15) { // Ctrl-U
            unecho(start_column, row, length);
            length = 0;
        } else if (is_lead_byte(static_cast<unsigned char>(c))) {
            lead = c;
        } else if (c >= 0x20 && length < size - 1) {
            buffer[length++] = static_cast<char>(c);
            screen.put_char(static_cast<char>(c));
        }
    }
    buffer[length] = '\0';
    return length;
}

} // namespace zeb
