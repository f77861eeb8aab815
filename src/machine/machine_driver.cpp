// The keyboard drivers and their choice by machine type. Every special key
// of the PC-98 and IBM drivers comes out as 0xFF00 plus an IBM PC scan code,
// so the key loop binds each key once for both families.
#include "machine/machine_driver.h"

#include "machine/machine_access.h"
#include "machine/machine_info.h"
#include "machine/pc98_keys.h"
#include "platform/process.h"

#include <cstring>

namespace zeb {

machine_driver driver = {};

namespace {

constexpr std::uint8_t keyboard_bios = 0x16, dos = 0x21;
constexpr std::uint8_t tab = 0x09;
constexpr key_code special = static_cast<key_code>(0xFF00);
constexpr key_code shift_tab = static_cast<key_code>(special_key_code(scan::tab));

std::int16_t nothing() {
    return 0;
}

// A driver's read_key: its poll_key asked again until it gives a key. On the
// host PC each poll waits a while for input, so the loop does not spin.
template <std::int16_t (*poll_key)()> std::int16_t read_key() {
    key_code key;
    while ((key = poll_key()) == no_key) {
    }
    return key;
}

// DOS direct console input (AH=06h, DL=FFh): the next byte, or -1.
key_code dos_direct_input() {
    registers regs;
    regs.ax = 0x0600;
    regs.dx = 0x00FF;
    the_machine().interrupt(dos, regs);
    return regs.zero ? no_key : regs.al();
}

std::int16_t default_poll_key() {
    return dos_direct_input();
}

// 0000:053A, the PC-98 BIOS shift-key state: bit 0 SHIFT, bit 3 GRPH, bit 4 CTRL.
std::uint8_t pc98_shift_byte() {
    return the_machine().read_byte(0x0000, 0x053A);
}
std::int16_t pc98_shift_state() {
    return pc98_shift_byte() & 0x01;
}
std::int16_t pc98_ctrl_state() {
    return pc98_shift_byte() & 0x10;
}
std::int16_t pc98_alt_state() {
    return pc98_shift_byte() & 0x08;
}

std::int16_t pc98_poll_key() {
    key_code byte = dos_direct_input();
    if (byte == no_key) return no_key;
    if (byte == tab) return pc98_shift_state() == 1 ? shift_tab : tab;
    if (byte == key_prefix) {
        // The key definitions put both bytes in the buffer together; a prefix
        // with nothing behind it gives -1 and is dropped.
        return static_cast<key_code>(special | dos_direct_input());
    }
    return byte;
}

// 0040:0017, the IBM BIOS keyboard flags: bit 0/1 shift, bit 2 CTRL, bit 3 ALT.
std::uint8_t ibm_flag_byte() {
    return the_machine().read_byte(0x0040, 0x0017);
}
std::int16_t ibm_shift_state() {
    return (ibm_flag_byte() & 0x03) ? 1 : 0;
}
std::int16_t ibm_ctrl_state() {
    return ibm_flag_byte() & 0x04;
}
std::int16_t ibm_alt_state() {
    return ibm_flag_byte() & 0x08;
}

std::int16_t ibm_poll_key() {
    machine_access& machine = the_machine();
    registers check;
    check.ax = 0x0100;
    machine.interrupt(keyboard_bios, check);
    if (check.zero) return no_key;
    if (check.al() != 0) {
        // Characters go through DOS, so text from an input method arrives too.
        registers input;
        input.ax = 0x0700;
        machine.interrupt(dos, input);
        return input.al();
    }
    registers take;
    take.ax = 0x0000;
    machine.interrupt(keyboard_bios, take);
    return static_cast<key_code>(special + take.ah());
}

} // namespace

const machine_driver default_driver = {
    nothing, default_poll_key, read_key<default_poll_key>, nothing, nothing, nothing, nothing};

const machine_driver ibm_driver = {nothing,         ibm_poll_key,   read_key<ibm_poll_key>,
                                   ibm_shift_state, ibm_ctrl_state, ibm_alt_state,
                                   nothing};

const machine_driver pc98_driver = {pc98_init_keys,   pc98_poll_key,   read_key<pc98_poll_key>,
                                    pc98_shift_state, pc98_ctrl_state, pc98_alt_state,
                                    pc98_restore_keys};

namespace {
void restore_driver() {
    if (driver.restore) driver.restore();
}
} // namespace

void restore_driver_at_process_end() {
    at_process_end(restore_driver);
}

int install_machine_driver(machine_driver& table, std::uint16_t requested_type) {
    detected_machine.type = requested_type;
    std::uint16_t type = detect_machine(detected_machine);
    if (is_ibm_family(type)) {
        table = ibm_driver;
    } else if (type == machine_type::pc98) {
        table = pc98_driver;
    } else {
        table = default_driver;
    }
    return 0;
}

void reset_machine_layer() {
    detected_machine = {};
    pc98_keys = {};
}

} // namespace zeb
