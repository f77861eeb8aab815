// The terminal's keys: bytes decoded into key events (libtermkey), and the
// keyboard that reads them from the terminal.
#pragma once

#include "platform/keyboard.h"

#include <cstddef>
#include <string>

struct TermKey;

namespace zeb {

// Pure decoding: bytes in, key events out; no terminal needed.
class key_decoder {
  public:
    // term: the terminfo name the keys are decoded for (TERM); null or
    // unknown: the common ECMA-48 sequences only. charset: the iconv name of
    // the charset typed text arrives in; null or UTF-8: UTF-8.
    explicit key_decoder(const char* term, const char* charset = nullptr);
    ~key_decoder();
    key_decoder(const key_decoder&) = delete;
    key_decoder& operator=(const key_decoder&) = delete;

    void push(const char* bytes, std::size_t count);

    enum class result {
        event,   // one key event
        refused, // a character CP932 cannot hold: the user gets a bell
        none,    // nothing pushed is left
        more,    // a sequence may be incomplete (a lone ESC): push more, or
                 // after wait_ms() without bytes call again with force
    };
    // The next event of what was pushed. With force, a held sequence is
    // taken as it stands (ESC alone is the ESC key).
    result next(key_event& event, bool force = false);

    // How long to wait for the rest of a sequence (50 ms unless changed).
    int wait_ms() const;

  private:
    result translate(const void* termkey_key, key_event& event);
    // No byte pushed is left in the sequence decoder.
    bool nothing_to_decode() const;
    result to_cp932(unsigned long codepoint, key_event& event);
    void push_converted(const char* bytes, std::size_t count);
    void push_utf8(const char* bytes, std::size_t count);
    TermKey* keys_;
    std::string typed_charset_; // the charset typed when not UTF-8, else empty
    char pending_[8] = {};      // bytes of a character in that charset, not yet whole
    std::size_t pending_length_ = 0;
    int c1_refused_ = 0; // C1 controls taken out of what was pushed
    key_event held_{};   // the second of two events made from one key
    bool holding_ = false;
};

// The keyboard on the terminal: reads in_fd, rings the bell on out_fd.
class terminal_keyboard : public keyboard {
  public:
    // charset: as for key_decoder.
    terminal_keyboard(int in_fd, int out_fd, const char* term, const char* charset = nullptr);
    // Flushes the installed console, then waits; kind::none on timeout. An
    // ending signal waiting (signals.h) comes back as kind::ending before any
    // key, at once; so does the end of the terminal's input (a hang-up,
    // noted as a SIGHUP). A change of the terminal's size since the last
    // resize returned comes back as kind::resize. A console of fewer than
    // minimum_rows rows takes no keys: the wait goes on until it is larger
    // again, or a signal cuts it short. On the terminal taken in raw mode
    // the keys are read in rounds (terminal.h), with no poll before the read.
    key_event next_event(int timeout_ms) override;
    void ring_bell() override;

    static constexpr int minimum_rows = 2;

  private:
    enum class round_end {
        look_again, // bytes came, or a signal, or the end of the terminal
        over,       // nothing came in the round
        not_waited, // the read came back at once, empty: poll() must tell
    };
    bool what_happened(key_event& event);
    bool wait_for_signal(long long deadline);
    round_end read_a_round(long long started);
    int in_fd_, out_fd_;
    unsigned size_changes_seen_;
    bool reads_never_wait_ = false; // the terminal was found non-blocking
    key_decoder decoder_;
};

} // namespace zeb
