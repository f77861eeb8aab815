// Which machine the editor runs on: the type code, the screen geometry, the
// language mode and the text video memory, found from PCTYPE or by probing
// the machine's BIOS areas, services and ports.
#pragma once

#include "machine/machine_access.h"

#include <cstdint>

namespace zeb {

// Type codes: upper case for a machine in Japanese mode, lower case for the
// same family in English mode.
namespace machine_type {
constexpr std::uint16_t generic = 0x00; // nothing recognised
constexpr std::uint16_t dosv = 'V', dosv_english = 'v';
constexpr std::uint16_t ax = 'A', ax_english = 'a';
constexpr std::uint16_t j3100 = 'J', j3100_english = 'j';
constexpr std::uint16_t ibm_pc = 'e'; // no Japanese support
constexpr std::uint16_t pc98 = 0x98;
constexpr std::uint16_t towns = 0xD4;
constexpr std::uint16_t msdos = 'M', pcdos = 'm';
} // namespace machine_type

// The seven codes that share the IBM keyboard driver.
bool is_ibm_family(std::uint16_t type);

struct machine_info {
    std::uint16_t type;        // in: 0 to detect, else the type forced; out: found
    std::uint16_t video_mode;  // IBM: BIOS mode without bit 7; 0xFF PC-98/generic; 0xFE TOWNS
    std::uint16_t scroll_rows; // rows programs use; the system line starts here
    std::uint16_t columns;
    std::uint16_t total_rows; // scroll_rows plus the function-key or shift-status line
    std::uint16_t japanese;   // 1 in Japanese mode
    far_address text_vram;    // 0000:0000 when not determined
    friend bool operator==(const machine_info&, const machine_info&) = default;
};

// The machine layer's record, filled by install_machine_driver.
extern machine_info detected_machine;

struct pctype_row {
    const char* name; // nullptr ends the table
    std::uint16_t code;
    std::uint16_t japanese;
};

// The machine names PCTYPE may begin with, in the order they are tried.
extern const pctype_row pctype_table[9];

// The first row whose name begins value, letters compared without case;
// nullptr when none does.
const pctype_row* find_pctype_row(const char* value);

// The type that PCTYPE names, written with its Japanese flag into info;
// 0 and 0 when PCTYPE is unset or names no machine.
std::uint16_t lookup_pctype(machine_info& info);

// Find the machine type (info.type 0) or complete the type forced in
// info.type, filling the whole record. Never fails: a machine nothing
// recognises is type 0 with an 80x25 screen. Returns the type.
std::uint16_t detect_machine(machine_info& info);

// The probes, each asking the machine one question.
bool probe_ibm_bios_area();               // IBM keyboard buffer limits or port addresses
bool probe_dosv_font();                   // the DOS/V font service answers
std::uint16_t classify_dosv();            // 'V', 'v', or 'e' without a DBCS table
std::uint16_t probe_ax();                 // 'A', 'a' or 0 by the display's country code
std::uint16_t probe_j3100();              // 'J', 'j' or 0
bool probe_pc98();                        // PC-98 keyboard buffer or console work area
bool probe_towns();                       // FM TOWNS ports
void read_ibm_screen(machine_info& info); // geometry and video memory from the video BIOS
far_address find_ibm_vram();

} // namespace zeb
