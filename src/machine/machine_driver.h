// One keyboard interface over the machine-specific ones: the table of seven
// operations that start-up fills for the machine it runs on.
#pragma once

#include "platform/keyboard.h"

#include <cstdint>

namespace zeb {

// A key: a plain byte 0x00..0xFF, or 0xFF00 plus an IBM PC scan code for a
// special key (F1 0xFF3B, Up 0xFF48, Shift-F10 0xFF5D; named in keys below).
// -1 (0xFFFF): no key.
using key_code = std::int16_t;

constexpr key_code no_key = -1;

// The key code of a special key, by its scan code (scan::up gives 0xFF48).
constexpr std::uint16_t special_key_code(std::uint8_t scan_code) {
    return static_cast<std::uint16_t>(0xFF00 | scan_code);
}

// The key codes the editor binds, by name, unsigned as the key loop reads
// them: control characters as their bytes, special keys as 0xFF00 plus the
// IBM PC scan code.
namespace keys {
constexpr std::uint16_t backspace = 0x0008, tab = 0x0009, enter = 0x000D, escape = 0x001B;
constexpr std::uint16_t byte_ff = 0x00FF; // a plain byte 0xFF: ends the key loop's pass
constexpr std::uint16_t f1 = special_key_code(scan::f1);
constexpr std::uint16_t f2 = special_key_code(scan::f2);
constexpr std::uint16_t f3 = special_key_code(scan::f3);
constexpr std::uint16_t f10 = special_key_code(scan::f10);
constexpr std::uint16_t home = special_key_code(scan::home);
constexpr std::uint16_t up = special_key_code(scan::up);
constexpr std::uint16_t page_up = special_key_code(scan::page_up);
constexpr std::uint16_t left = special_key_code(scan::left);
constexpr std::uint16_t right = special_key_code(scan::right);
constexpr std::uint16_t end = special_key_code(scan::end);
constexpr std::uint16_t down = special_key_code(scan::down);
constexpr std::uint16_t page_down = special_key_code(scan::page_down);
constexpr std::uint16_t insert = special_key_code(scan::insert);
constexpr std::uint16_t del = special_key_code(scan::del);
constexpr std::uint16_t shift_f10 = special_key_code(scan::shift_f10);
constexpr std::uint16_t ctrl_home = special_key_code(scan::ctrl_home);
} // namespace keys

struct machine_driver {
    std::int16_t (*init)();        // prepare the keyboard; returns 0
    std::int16_t (*poll_key)();    // the next key_code, or -1; never waits long
                                   // (-1 too when an ending or a new size came)
    std::int16_t (*read_key)();    // waits; never -1
    std::int16_t (*shift_state)(); // 1 while a shift key is down, else 0
    std::int16_t (*ctrl_state)();  // nonzero while CTRL is down
    std::int16_t (*alt_state)();   // nonzero while ALT (GRPH) is down
    std::int16_t (*restore)();     // undo init; harmless when repeated
};

// The editor's one table, filled once at start-up.
extern machine_driver driver;

// Give the machine back, through driver.restore, when the process ends
// (end_process), before the terminal is given back. Every way out of the
// editor then restores the driver once; calling this again while the step
// is pending adds nothing.
void restore_driver_at_process_end();

// Detect the machine (requested_type 0) or take the type given, and fill
// table with that machine's driver. Returns 0.
int install_machine_driver(machine_driver& table, std::uint16_t requested_type);

// The three drivers: every machine not named below (FM TOWNS, generic DOS);
// the IBM PC family (DOS/V, AX, J-3100, IBM PC); the NEC PC-9800 series.
extern const machine_driver default_driver;
extern const machine_driver ibm_driver;
extern const machine_driver pc98_driver;

// Forget what detection and the PC-98 driver hold (a fresh program).
void reset_machine_layer();

} // namespace zeb
