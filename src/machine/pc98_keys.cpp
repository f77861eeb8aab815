// The editor's PC-98 key definitions and the console BIOS calls that install
// them and give the user's back.
#include "machine/pc98_keys.h"

#include "machine/machine_access.h"
#include "platform/keyboard.h"

namespace zeb {

// While saved is false, pc98_restore_keys does nothing, so it may run even if pc98_init_keys never
// did.
pc98_key_state pc98_keys = {};

namespace {

constexpr std::uint8_t console_bios = 0xDC;
constexpr std::uint8_t product_query = 0x12, read_definitions = 0x0C, define_keys = 0x0D,
                       ctrl_key_switch = 0x0F;
constexpr std::uint16_t standard_layout = 0x0000, extended_layout = 0x00FF;
// These are the call's arguments, not the stored bit: 0 turns the CTRL keys on, though the bit at
// 0060:010C is then 1.
constexpr std::uint16_t switch_on = 0x0000, switch_off = 0x0001;

constexpr std::uint8_t vf_scan[5] = {scan::f11, scan::f12, 0xF0, 0xF1, 0xF2};
constexpr std::uint8_t shift_vf_scan[5] = {0x87, 0x88, 0xF3, 0xF4, 0xF5};
constexpr std::uint8_t ctrl_vf_scan[5] = {0x89, 0x8A, 0xF6, 0xF7, 0xF8};
// ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down, HOME/CLR, HELP, SHIFT+HOME/CLR
constexpr std::uint8_t editing_scan[11] = {
    scan::page_up, scan::page_down, scan::insert, scan::del, scan::up,       scan::left,
    scan::right,   scan::down,      scan::home,   scan::end, scan::ctrl_home};

// The tests go up through the key numbers, so each range relies on the ones before it having
// returned. A standard offset of -1 means that the standard layout lacks the key. Without VF keys
// that layout puts SHIFT+F1 in slot 10, right after F10, while the extended one places it after
// the VF keys.
constexpr pc98_key_place place_of(int key) {
    using namespace pc98_key;
    constexpr int fsize = function_entry_size, esize = editing_entry_size;
    if (key < vf1) return {std::uint8_t(scan::f1 + key), fsize, key * fsize, key * fsize};
    if (key < shift_f1) return {vf_scan[key - vf1], fsize, -1, key * fsize};
    if (key < shift_vf1)
        return {std::uint8_t(scan::shift_f1 + key - shift_f1), fsize, (key - shift_f1 + 10) * fsize,
                key * fsize};
    if (key < roll_up) return {shift_vf_scan[key - shift_vf1], fsize, -1, key * fsize};
    if (key < ctrl_f1)
        return {editing_scan[key - roll_up], esize, 20 * fsize + (key - roll_up) * esize,
                30 * fsize + (key - roll_up) * esize};
    // The CTRL entries follow the 30 plain and shifted function entries and the 11 editing
    // entries. Both CTRL ranges count from ctrl_f1, so the VF ones continue directly after
    // CTRL+F10.
    int ctrl_base = 30 * fsize + 11 * esize;
    if (key < ctrl_vf1)
        return {std::uint8_t(scan::ctrl_f1 + key - ctrl_f1), fsize, -1,
                ctrl_base + (key - ctrl_f1) * fsize};
    return {ctrl_vf_scan[key - ctrl_vf1], fsize, -1, ctrl_base + (key - ctrl_f1) * fsize};
}

// The editor's entry for a key: a blank label and 0xFF, scan code.
template <std::size_t size>
constexpr void put_entry(std::array<std::uint8_t, size>& block, int offset, pc98_key_place place) {
    int string_at = offset;
    if (place.size == function_entry_size) {
        block[offset] = label_marker;
        for (int i = 1; i <= 5; ++i) block[offset + i] = ' ';
        string_at = offset + 6;
    }
    // pc98_poll_key joins these two bytes into one key code: 0xFF and 0x3B for F1 become 0xFF3B.
    // The rest of the string stays zero from the block's initialisation and ends it there.
    block[string_at] = key_prefix;
    block[string_at + 1] = place.scan_code;
}

constexpr std::array<std::uint8_t, standard_block_size> make_standard_block() {
    std::array<std::uint8_t, standard_block_size> block{};
    for (int key = 0; key < pc98_key::count; ++key) {
        pc98_key_place place = place_of(key);
        // The test keeps the keys marked -1 from being written in front of the block.
        if (place.standard_offset >= 0) put_entry(block, place.standard_offset, place);
    }
    return block;
}

constexpr std::array<std::uint8_t, extended_block_size> make_extended_block() {
    std::array<std::uint8_t, extended_block_size> block{};
    for (int key = 0; key < pc98_key::count; ++key)
        put_entry(block, place_of(key).extended_offset, place_of(key));
    return block;
}

// This and layout_size follow extended_keys, so pc98_init_keys must store the product answer
// before using either. The flag must then stay unchanged until the restore, or the saved block
// would be sent back in the wrong layout.
std::uint16_t layout() {
    return pc98_keys.extended_keys ? extended_layout : standard_layout;
}
std::size_t layout_size() {
    return pc98_keys.extended_keys ? extended_block_size : standard_block_size;
}

registers console_call(std::uint8_t function, std::uint16_t ax, far_address buffer = {}) {
    registers regs;
    // The function number belongs in CL; CH becomes 0.
    regs.cx = function;
    regs.ax = ax;
    regs.ds = buffer.segment;
    regs.dx = buffer.offset;
    the_machine().interrupt(console_bios, regs);
    return regs;
}

// Define every key of the current layout from block.
void define_all(const std::uint8_t* block) {
    // Block must hold at least layout_size() bytes. It goes through the transfer area because the
    // service reads its buffer from the machine's memory, and this overwrites whatever that area
    // held.
    machine_access& machine = the_machine();
    far_address buffer = machine.transfer_area();
    machine.write_memory(buffer, block, layout_size());
    console_call(define_keys, layout(), buffer);
}

} // namespace

// Key must lie in 0 to pc98_key::count - 1; it is used as a table index without a check.
pc98_key_place pc98_key_at(int key) {
    return place_of(key);
}

const std::array<std::uint8_t, standard_block_size> standard_key_block = make_standard_block();
const std::array<std::uint8_t, extended_block_size> extended_key_block = make_extended_block();

// The order matters: the product query settles the layout, then the user's switch and definitions
// are saved, and only then are the editor's installed. A second call with no restore between would
// save the editor's keys as the user's.
std::int16_t pc98_init_keys() {
    machine_access& machine = the_machine();
    pc98_keys.extended_keys = console_call(product_query, 0).ax;
    pc98_keys.saved_ctrl_mode = machine.read_byte(0x60, 0x010C) & 1;

    far_address buffer = machine.transfer_area();
    console_call(read_definitions, layout(), buffer);
    // Copied out before define_all, which reuses the same transfer area for the editor's block.
    machine.read_memory(buffer, pc98_keys.saved_key_block, layout_size());
    pc98_keys.saved = true;

    define_all(pc98_keys.extended_keys ? extended_key_block.data() : standard_key_block.data());
    // The switch belongs to the extended set, so it is left alone on a DOS without it.
    if (pc98_keys.extended_keys) console_call(ctrl_key_switch, switch_on);
    return 0;
}

// The saved flag stays set, so a repeated call just defines the same user keys again.
std::int16_t pc98_restore_keys() {
    if (!pc98_keys.saved) return 0;
    define_all(pc98_keys.saved_key_block);
    // If the switch was on before the editor started, it is already as the user had it and needs
    // no call.
    if (pc98_keys.saved_ctrl_mode == 0 && pc98_keys.extended_keys)
        console_call(ctrl_key_switch, switch_off);
    return 0;
}

} // namespace zeb
