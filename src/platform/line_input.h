// Reply lines: our own small line editor, as DOS's buffered console input is.
//
// Characters come from a char_source: start-up hands it the simulated PC's
// DOS console input, the path the keyboard drivers read, so that a key typed
// ahead of a prompt is never lost or reordered.
#pragma once

namespace zeb {

class char_source {
  public:
    virtual ~char_source() = default;
    // The next byte of typed text, 0..255, waiting for it; or special_key for
    // a key that has no character (it is ignored by the line editor).
    virtual int next_char() = 0;
    static constexpr int special_key = 0x100;
};

void set_char_source(char_source* source);
char_source* current_char_source();

// Read one reply line into buffer (size bytes, NUL-terminated; at most
// size - 1 bytes are kept, never half a double-byte character). Echoes at the
// console cursor; Backspace removes one whole character, Ctrl-U clears, Enter
// ends. The line end is not stored. Returns the length.
int read_reply(char* buffer, int size);

} // namespace zeb
