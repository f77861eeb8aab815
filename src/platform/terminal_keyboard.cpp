// Key decoding with libtermkey in its abstract form (we feed it the bytes),
// and the terminal keyboard that reads them with poll().
#include "platform/terminal_keyboard.h"

#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/signals.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <strings.h>
#include <termkey.h>
#include <unistd.h>

namespace zeb {

namespace {

std::uint8_t our_modifiers(int termkey_modifiers) {
    std::uint8_t bits = 0;
    if (termkey_modifiers & TERMKEY_KEYMOD_SHIFT) bits |= modifier::shift;
    if (termkey_modifiers & TERMKEY_KEYMOD_CTRL) bits |= modifier::ctrl;
    if (termkey_modifiers & TERMKEY_KEYMOD_ALT) bits |= modifier::alt;
    return bits;
}

key_event text(std::uint8_t byte, std::uint8_t modifiers = 0) {
    key_event e;
    e.type = key_event::kind::text;
    e.bytes[0] = byte;
    e.length = 1;
    e.modifiers = modifiers;
    return e;
}

key_event special(std::uint8_t scan_code, std::uint8_t modifiers) {
    key_event e;
    e.type = key_event::kind::key;
    e.scan_code = scan_code;
    e.modifiers = modifiers;
    return e;
}

// The IBM PC scan codes of the letter keys A..Z and the digit keys 0..9.
constexpr std::uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::uint8_t digit_scan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                         0x06, 0x07, 0x08, 0x09, 0x0A};

// Function keys: F1..F12; a terminal sends Shift+F1..F12 as F13..F24.
bool function_scan(int number, std::uint8_t& scan_code, std::uint8_t& modifiers) {
    if (number > 12 && number <= 24) {
        number -= 12;
        modifiers |= modifier::shift;
    }
    if (number >= 1 && number <= 10)
        scan_code = static_cast<std::uint8_t>(scan::f1 + number - 1);
    else if (number == 11)
        scan_code = scan::f11;
    else if (number == 12)
        scan_code = scan::f12;
    else
        return false;
    return true;
}

bool symbol_scan(TermKeySym symbol, std::uint8_t& scan_code) {
    switch (symbol) {
    case TERMKEY_SYM_UP:
        scan_code = scan::up;
        return true;
    case TERMKEY_SYM_DOWN:
        scan_code = scan::down;
        return true;
    case TERMKEY_SYM_LEFT:
        scan_code = scan::left;
        return true;
    case TERMKEY_SYM_RIGHT:
        scan_code = scan::right;
        return true;
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:
        scan_code = scan::home;
        return true; // tmux and screen send Find
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:
        scan_code = scan::end;
        return true; // ... and Select
    case TERMKEY_SYM_PAGEUP:
        scan_code = scan::page_up;
        return true;
    case TERMKEY_SYM_PAGEDOWN:
        scan_code = scan::page_down;
        return true;
    case TERMKEY_SYM_INSERT:
        scan_code = scan::insert;
        return true;
    case TERMKEY_SYM_DELETE:
        scan_code = scan::del;
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {
bool is_utf8(const char* charset) {
    return !charset || !*charset || strcasecmp(charset, "UTF-8") == 0 ||
           strcasecmp(charset, "UTF8") == 0;
}
} // namespace

// In a charset other than UTF-8 the bytes are converted to UTF-8 before
// they are decoded.
key_decoder::key_decoder(const char* term, const char* charset) {
    if (!is_utf8(charset)) typed_charset_ = charset;
    keys_ =
        termkey_new_abstract(term && *term ? term : "xterm",
                             TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOTERMIOS);
    if (!keys_) keys_ = termkey_new_abstract("vt100", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
    if (keys_) termkey_set_canonflags(keys_, termkey_get_canonflags(keys_) | TERMKEY_CANON_DELBS);
}

key_decoder::~key_decoder() {
    if (keys_) termkey_destroy(keys_);
}

// Text in the typed charset, converted to UTF-8 for the key decoding; a
// character cut at the end of bytes waits in pending_ for the rest, a
// sequence that is no character becomes U+FFFD, which is refused.
void key_decoder::push_converted(const char* bytes, std::size_t count) {
    static_assert(sizeof pending_ > longest_typed_cut);
    std::string in(pending_, pending_length_);
    in.append(bytes, count);
    std::string out;
    pending_length_ = typed_text_to_utf8(typed_charset_.c_str(), in, out);
    std::memcpy(pending_, in.data() + in.size() - pending_length_, pending_length_);
    push_utf8(out.data(), out.size());
}

// The C1 controls U+0080..U+009F are no keys: they would arrive as ESC and
// a character. They are taken out here and refused.
void key_decoder::push(const char* bytes, std::size_t count) {
    if (!keys_) return;
    // One printable ASCII character read alone from a UTF-8 terminal, with
    // nothing before it still to decode, is that character: the common typed
    // key, told without the sequence decoder.
    const bool plain = count == 1 && static_cast<unsigned char>(bytes[0]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[0]) < 0x7F;
    if (plain && typed_charset_.empty() && !holding_ && c1_refused_ == 0 && nothing_to_decode()) {
        held_ = text(static_cast<std::uint8_t>(bytes[0]));
        holding_ = true;
        return;
    }
    if (!typed_charset_.empty()) {
        push_converted(bytes, count);
        return;
    }
    push_utf8(bytes, count);
}

void key_decoder::push_utf8(const char* bytes, std::size_t count) {
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        if (byte(i) != 0xC2 || byte(i + 1) < 0x80 || byte(i + 1) > 0x9F) continue;
        termkey_push_bytes(keys_, bytes + from, i - from);
        ++c1_refused_;
        from = i + 2;
        ++i;
    }
    termkey_push_bytes(keys_, bytes + from, count - from);
}

bool key_decoder::nothing_to_decode() const {
    return termkey_get_buffer_remaining(keys_) == termkey_get_buffer_size(keys_);
}

int key_decoder::wait_ms() const {
    return keys_ ? termkey_get_waittime(keys_) : 50;
}

key_decoder::result key_decoder::next(key_event& event, bool force) {
    if (holding_) {
        holding_ = false;
        event = held_;
        return result::event;
    }
    if (!keys_) return result::none;
    if (c1_refused_ > 0) {
        --c1_refused_;
        return result::refused;
    }
    for (;;) {
        TermKeyKey key;
        // With nothing pushed left to decode, the sequence decoder has
        // nothing to say: it is not asked (this is every key's last look).
        const TermKeyResult got = nothing_to_decode() ? TERMKEY_RES_NONE
                                  : force             ? termkey_getkey_force(keys_, &key)
                                                      : termkey_getkey(keys_, &key);
        if (got == TERMKEY_RES_AGAIN) return result::more;
        if (got != TERMKEY_RES_KEY) {
            if (pending_length_ > 0 && force) {
                pending_length_ = 0; // a character cut short
                return result::refused;
            }
            return pending_length_ > 0 ? result::more : result::none;
        }
        result r = translate(&key, event);
        if (r != result::none) return r;
        // a key that means nothing here (mouse, unknown sequence): the next
    }
}

// A typed character as CP932 bytes: only when it comes back unchanged, so
// that nothing is ever inserted as a different character.
key_decoder::result key_decoder::to_cp932(unsigned long codepoint, key_event& event) {
    if (codepoint >= 0x20 && codepoint < 0x7F) {
        event = text(static_cast<std::uint8_t>(codepoint));
        return result::event;
    }
    if (codepoint < 0xA0) return result::refused;
    if (std::uint16_t code = other_form_cp932(static_cast<char32_t>(codepoint))) {
        event = text(static_cast<std::uint8_t>(code >> 8));
        event.bytes[1] = static_cast<std::uint8_t>(code & 0xFF);
        event.length = 2;
        event.other_form = true;
        return result::event;
    }
    char utf8[3];
    std::size_t utf8_length = 0;
    if (codepoint < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | codepoint >> 6);
        utf8[1] = static_cast<char>(0x80 | (codepoint & 0x3F));
        utf8_length = 2;
    } else if (codepoint < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | codepoint >> 12);
        utf8[1] = static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (codepoint & 0x3F));
        utf8_length = 3;
    } else {
        return result::refused; // nothing beyond the BMP is in CP932
    }
    const std::string_view typed(utf8, utf8_length);
    std::string cp932, back;
    if (!utf8_to_cp932(typed, cp932) || cp932.empty() || cp932.size() > 2 ||
        !cp932_to_utf8(cp932, back) || back != typed)
        return result::refused;
    event = text(static_cast<std::uint8_t>(cp932[0]));
    if (cp932.size() == 2) {
        event.bytes[1] = static_cast<std::uint8_t>(cp932[1]);
        event.length = 2;
    }
    return result::event;
}

key_decoder::result key_decoder::translate(const void* termkey_key, key_event& event) {
    const TermKeyKey& key = *static_cast<const TermKeyKey*>(termkey_key);
    std::uint8_t modifiers = our_modifiers(key.modifiers);
    std::uint8_t scan_code = 0;
    switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
        long c = key.code.codepoint;
        if (modifiers & modifier::alt) {
            if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
            if (c >= 'A' && c <= 'Z') {
                event = special(letter_scan[c - 'A'], modifiers);
                return result::event;
            }
            if (c >= '0' && c <= '9') {
                event = special(digit_scan[c - '0'], modifiers);
                return result::event;
            }
            // ESC followed by another character: give both as typed.
            key_event rest;
            result r = to_cp932(static_cast<unsigned long>(c), rest);
            event = text(0x1B);
            if (r == result::event) {
                held_ = rest;
                holding_ = true;
            }
            return result::event;
        }
        if (modifiers & modifier::ctrl) {
            if (c >= 0x40 && c <= 0x7F && c != '@' && c != '`') {
                event = text(static_cast<std::uint8_t>(c & 0x1F), modifier::ctrl);
                return result::event;
            }
            if (c == ' ' || c == '@' || c == '`') return result::none; // NUL: no key here
        }
        return to_cp932(static_cast<unsigned long>(c), event);
    }
    case TERMKEY_TYPE_FUNCTION:
        if (!function_scan(key.code.number, scan_code, modifiers)) return result::none;
        event = special(scan_code, modifiers);
        return result::event;
    case TERMKEY_TYPE_KEYSYM:
        switch (key.code.sym) {
        case TERMKEY_SYM_BACKSPACE:
        case TERMKEY_SYM_DEL:
            event = text(0x08, modifiers);
            return result::event;
        case TERMKEY_SYM_ENTER:
        case TERMKEY_SYM_KPENTER:
            event = text(0x0D, modifiers);
            return result::event;
        case TERMKEY_SYM_ESCAPE:
            event = text(0x1B, modifiers);
            return result::event;
        case TERMKEY_SYM_SPACE:
            event = text(' ', modifiers);
            return result::event;
        case TERMKEY_SYM_TAB:
            event =
                modifiers & modifier::shift ? special(scan::tab, modifiers) : text(0x09, modifiers);
            return result::event;
        default:
            if (!symbol_scan(key.code.sym, scan_code)) return result::none;
            event = special(scan_code, modifiers);
            return result::event;
        }
    default:
        return result::none;
    }
}

terminal_keyboard::terminal_keyboard(int in_fd, int out_fd, const char* term, const char* charset)
    : in_fd_(in_fd), out_fd_(out_fd), size_changes_seen_(terminal_size_changes()),
      decoder_(term, charset) {}

void terminal_keyboard::ring_bell() {
    while (::write(out_fd_, "\a", 1) < 0 && errno == EINTR) {
    }
}

namespace {
long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
key_event delivered(const key_event& event) {
    count_delivered(event);
    return event;
}
// How far the kernel's timer may move the end of a read's round: a tick
// (10 ms at the least common rate) and the rounding of its timer wheel.
constexpr int tick_ms = 20;
// The longest a read of the terminal in raw mode may wait.
constexpr int longest_round_ms = raw_read_round_ms + raw_read_round_ms / 8 + tick_ms;
} // namespace

// An ending waiting, or a new size not yet told: event says which.
bool terminal_keyboard::what_happened(key_event& event) {
    drain_signal_wake();
    event = key_event{};
    if (pending_ending_signal() != 0) {
        event.type = key_event::kind::ending;
        return true;
    }
    const unsigned changes = terminal_size_changes();
    if (changes == size_changes_seen_) return false;
    size_changes_seen_ = changes;
    event.type = key_event::kind::resize;
    return true;
}

// The console is too small to show anything: wait, reading no keys, for a
// signal or the end of the input; false when the deadline passes first.
bool terminal_keyboard::wait_for_signal(long long deadline) {
    int wait = deadline >= 0 ? static_cast<int>(std::max(0LL, deadline - now_ms())) : -1;
    // The input is watched only for its end.
    pollfd watched[2] = {{in_fd_, 0, 0}, {signal_wake_fd(), POLLIN, 0}};
    int ready = poll(watched, watched[1].fd >= 0 ? 2 : 1, wait);
    if (ready == 0) return false;
    if (ready > 0 && (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))) note_terminal_gone();
    return true;
}

// One read of the terminal in raw mode, which waits a round at most for its
// first byte. A signal cuts into it (no handler restarts a call); one that
// lands after the key wait last looked and before the read begins is seen
// when the round is over. started: now_ms() just before.
terminal_keyboard::round_end terminal_keyboard::read_a_round(long long started) {
    char bytes[256];
    const ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
    if (n > 0) {
        decoder_.push(bytes, static_cast<std::size_t>(n));
        return round_end::look_again;
    }
    if (n < 0 && errno == EINTR) return round_end::look_again;
    if (n < 0 && errno == EAGAIN) { // the terminal is non-blocking: its reads never wait
        reads_never_wait_ = true;
        return round_end::not_waited;
    }
    if (n < 0) {
        note_terminal_gone(); // EIO: the terminal's other side has closed
        return round_end::look_again;
    }
    // Empty: the round is over, or the read did not wait for it (a terminal
    // that hung up reads as empty at once), which poll tells apart.
    return now_ms() - started >= raw_read_round_ms - tick_ms ? round_end::over
                                                             : round_end::not_waited;
}

// Keys are read in rounds (read_a_round) where the terminal allows it, and
// the wait's deadline is at least a whole round away: a key then costs one
// read. Otherwise, and for the rest of a sequence, poll() watches the input
// and the signal wake descriptor, and the read follows it.
key_event terminal_keyboard::next_event(int timeout_ms) {
    long long deadline = timeout_ms >= 0 ? now_ms() + timeout_ms : -1;
    bool in_rounds = !reads_never_wait_ && reads_in_rounds(in_fd_);
    key_event event;
    for (;;) {
        if (what_happened(event)) return event;
        the_console().flush();
        if (the_console().size().rows < minimum_rows) {
            if (!wait_for_signal(deadline)) return key_event{};
            continue;
        }
        key_decoder::result got = decoder_.next(event);
        if (got == key_decoder::result::event) return delivered(event);
        if (got == key_decoder::result::refused) {
            ring_bell();
            continue;
        }
        const long long now = now_ms();
        int wait = -1;
        if (deadline >= 0) wait = static_cast<int>(std::max(0LL, deadline - now));
        bool held = got == key_decoder::result::more;
        if (!held && in_rounds && (wait < 0 || wait >= longest_round_ms)) {
            if (what_happened(event)) return event; // one that came during the flush
            switch (read_a_round(now)) {
            case round_end::look_again:
                continue;
            case round_end::over:
                if (deadline >= 0 && deadline - now_ms() < longest_round_ms) return key_event{};
                continue;
            case round_end::not_waited:
                in_rounds = false;
                continue;
            }
        }
        if (held && (wait < 0 || wait > decoder_.wait_ms())) wait = decoder_.wait_ms();
        pollfd watched[2] = {{in_fd_, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
        int ready = poll(watched, watched[1].fd >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue; // a signal: looked at above
            return key_event{};
        }
        if (ready > 0 && watched[1].revents) continue;
        if (ready == 0) {
            if (!held) return key_event{};
            got = decoder_.next(event, true);
            if (got == key_decoder::result::event) return delivered(event);
            if (got == key_decoder::result::refused) ring_bell();
            continue;
        }
        char bytes[256];
        ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // The end of the input, or EIO: the terminal hung up. The
            // terminal in raw mode also reads empty when another reader took
            // what poll saw and the round passed; poll told no hang-up then.
            const bool hung_up = watched[0].revents & (POLLHUP | POLLERR | POLLNVAL);
            if (n < 0 || hung_up || !reads_in_rounds(in_fd_)) note_terminal_gone();
            continue;
        }
        decoder_.push(bytes, static_cast<std::size_t>(n));
    }
}

} // namespace zeb
