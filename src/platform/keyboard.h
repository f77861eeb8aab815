// The terminal's keyboard: bytes from the terminal decoded into key events.
//
// Typed text arrives as CP932 bytes (a character that CP932 cannot hold is
// refused with a bell). Keys without a character arrive as the IBM PC scan
// code of the unshifted key with the state of the shift, ctrl and alt keys;
// the simulated PC turns them into what its BIOS would deliver.
#pragma once

#include <cstdint>

namespace zeb {

// The one table of IBM PC scan codes: the keyboard, the simulated PC, its
// drivers and the key loop all name keys by it.
namespace scan {
// The keys the terminal can send, unshifted.
constexpr std::uint8_t tab = 0x0F, f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f10 = 0x44, home = 0x47,
                       up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D, end = 0x4F,
                       down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53, f11 = 0x85,
                       f12 = 0x86;
// What an IBM BIOS reports for some of them with SHIFT, CTRL or ALT held.
constexpr std::uint8_t shift_f1 = 0x54, shift_f10 = 0x5D, ctrl_f1 = 0x5E, alt_f1 = 0x68,
                       ctrl_home = 0x77;
} // namespace scan

namespace modifier {
constexpr std::uint8_t shift = 1, ctrl = 2, alt = 4;
}

struct key_event {
    // none: no key came in the time given. ending: the program is to end (an
    // ending signal, or the terminal's input ended: pending_ending_signal()
    // says which); every wait returns it from then on. resize: the terminal's
    // size changed, or what it shows is not known (continued after a stop),
    // since the wait last returned a resize.
    enum class kind : std::uint8_t { none, text, key, ending, resize };
    kind type = kind::none;
    // kind::text: one character as CP932 bytes (1 or 2). Control keys are
    // their control character: Enter 0x0D, Backspace 0x08, Tab 0x09, ESC 0x1B,
    // Ctrl-A 0x01 ...
    std::uint8_t bytes[2] = {0, 0};
    std::uint8_t length = 0;
    // kind::key: the scan code of the unshifted key (F1 0x3B, Up 0x48, ...).
    // For a letter or digit with alt, the scan code of that key.
    std::uint8_t scan_code = 0;
    // modifier bits held with the key (both kinds).
    std::uint8_t modifiers = 0;
    // kind::text: the character was typed in another Unicode form of its
    // CP932 code (〜 for ～, − for －, ...), which it will not convert back to.
    bool other_form = false;
};

class keyboard {
  public:
    virtual ~keyboard() = default;
    // The next key event, or what cut the wait short (an ending, a resize).
    // Flushes the console first, then waits at most timeout_ms (negative:
    // without limit). Returns kind::none on timeout.
    virtual key_event next_event(int timeout_ms) = 0;
    // Sound the terminal's bell: a key was refused.
    virtual void ring_bell() {}
};

keyboard& the_keyboard();
void install_keyboard(keyboard* k);

// The installed keyboard's bell; nothing when no keyboard is installed.
void ring_bell();

// Keyboards count the characters they deliver typed in another form, so
// that a reader of typed text can tell which of its characters those were:
// the count changes while the key that carries one is taken.
void count_delivered(const key_event& event);
unsigned other_form_keys_delivered();

} // namespace zeb
