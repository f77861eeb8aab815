// The machine zeb runs on under Linux: a simulated PC dressed as the machine
// that PCTYPE names (a DOS/V machine in Japanese mode when it names none),
// whose BIOS and DOS keyboard services are fed by the terminal keyboard.
// Detection and the drivers then run on it unchanged.
//
// A key is taken from the terminal only when a read finds the machine's own
// queues empty, so the machine never holds more than the key being
// delivered, and the line editor reads the same DOS console input as the
// drivers: type-ahead is never lost or reordered.
#pragma once

#include "machine/pc98_console_bios.h"
#include "machine/simulated_pc.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zeb {

class host_pc : public simulated_pc {
  public:
    using environment_lookup = std::function<const char*(const char*)>;

    // The environment comes from lookup (the process environment by default).
    explicit host_pc(keyboard& keys, environment_lookup lookup = nullptr);

    const char* environment(const char* name) override;

    // The type this machine was built as.
    std::uint16_t dressed_as() const { return type_; }

    // DOS console input (INT 21h AH=07h) as a char_source: bytes of text;
    // a key without a character is special_key plus its scan code; a wait
    // that an ending or a new size cut short is char_source::ending or
    // char_source::resized.
    char_source& console_input() { return input_; }

  protected:
    // An ending or a resize from the keyboard queues nothing and ends the
    // wait (false); the drivers' reads then find no key, and the key loop
    // looks at what happened.
    bool wait_for_key(int timeout_ms) override;

  private:
    class dos_input : public char_source {
      public:
        explicit dos_input(host_pc& pc) : pc_(pc) {}
        int next_char() override;

      private:
        host_pc& pc_;
    };

    void dress_ibm();
    void dress_pc98();
    void dress_towns();
    void answer_dbcs_query(bool japanese);
    // Put what event sends into the machine's queues; false when it sends nothing.
    bool queue_event(const key_event& event);
    bool queue_ibm_event(const key_event& event);
    bool queue_pc98_event(const key_event& event);

    keyboard& keys_;
    environment_lookup lookup_;
    std::uint16_t type_;
    std::unique_ptr<pc98_console_bios> pc98_bios_;
    dos_input input_{*this};
    key_event::kind cut_short_ = key_event::kind::none; // what ended the last wait early
};

// The scan code and character a real IBM BIOS gives for a terminal key
// (Shift+F1 0x54, Ctrl+Home 0x77, Alt+X character 0 scan 0x2D, ...).
struct ibm_keystroke {
    std::uint8_t character;
    std::uint8_t scan_code;
};
ibm_keystroke ibm_keystroke_of(std::uint8_t scan_code, std::uint8_t modifiers);

// The PC-98 key that a terminal key (scan code and modifiers) is, or -1 for
// a key a PC-98 has none for. Whether a CTRL key sends anything is up to the
// console BIOS.
int pc98_key_of(std::uint8_t scan_code, std::uint8_t modifiers);

// Create the host machine over the terminal keyboard, make it the machine
// the program reads and its DOS console input the source of reply lines.
// Start-up calls this before install_machine_driver.
host_pc& install_host_pc();

} // namespace zeb
