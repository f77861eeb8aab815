// The simulated PC-98 console BIOS: key definitions and the CTRL switch.
#include "machine/pc98_console_bios.h"

#include <algorithm>
#include <cstring>

namespace zeb {

namespace {

// Bit 0 of this byte is the CTRL-key switch. It lives in the simulated machine's memory, not in a
// member, because pc98_init_keys reads it there directly.
constexpr std::uint16_t work_segment = 0x60, ctrl_switch_byte = 0x010C;
constexpr std::uint16_t product_answer = 0x0003; // nonzero: the extended set is there

// A function-key entry with a label and a string.
void put_function(std::uint8_t* entry, const char* label, const char* string) {
    // Clearing the entry first makes a short string end in zero. The label is padded with spaces
    // to 5 bytes, and a string longer than 9 bytes is cut.
    std::memset(entry, 0, function_entry_size);
    entry[0] = label_marker;
    std::memset(entry + 1, ' ', 5);
    std::memcpy(entry + 1, label, std::min<std::size_t>(std::strlen(label), 5));
    std::memcpy(entry + 6, string, std::min<std::size_t>(std::strlen(string), 9));
}

// An editing entry has no marker and no label: its string starts at byte 0 and holds at most 5
// bytes, with zeros after a shorter one.
void put_editing(std::uint8_t* entry, const char* string) {
    std::memset(entry, 0, editing_entry_size);
    std::memcpy(entry, string, std::min<std::size_t>(std::strlen(string), 5));
}

// The user's definitions on a freshly started PC-98: the function keys send
// ESC sequences, the cursor keys the console's control codes.
void put_user_definitions(std::uint8_t* block) {
    static const char* const labels[10] = {" C1  ", " CU  ", " CA  ", " S1  ", " SU  ",
                                           "VOID ", "NWL  ", "INS  ", "REP  ", " ^Z  "};
    static const char letters[10] = {'S', 'T', 'U', 'V', 'W', 'E', 'J', 'P', 'Q', 'Z'};
    // For i = 0, F1 sends ESC S and SHIFT+F1 sends ESC a. CTRL+F1 gets an entry too, so that its
    // label marker is in place.
    for (int i = 0; i < 10; ++i) {
        char string[3] = {0x1B, letters[i], 0};
        put_function(block + pc98_key_at(pc98_key::f1 + i).extended_offset, labels[i], string);
        char shifted[3] = {0x1B, static_cast<char>('a' + i), 0};
        put_function(block + pc98_key_at(pc98_key::shift_f1 + i).extended_offset, "     ", shifted);
        put_function(block + pc98_key_at(pc98_key::ctrl_f1 + i).extended_offset, "     ", "");
    }
    for (int i = 0; i < 5; ++i) {
        char label[6] = {'V', 'F', static_cast<char>('1' + i), ' ', ' ', 0};
        put_function(block + pc98_key_at(pc98_key::vf1 + i).extended_offset, label, "");
        put_function(block + pc98_key_at(pc98_key::shift_vf1 + i).extended_offset, "     ", "");
        put_function(block + pc98_key_at(pc98_key::ctrl_vf1 + i).extended_offset, "     ", "");
    }
    struct editing {
        int key;
        const char* string;
    } static const editing_keys[] = {
        {pc98_key::roll_up, ""},
        {pc98_key::roll_down, ""},
        {pc98_key::ins, "\x1b"
                        "P"},
        {pc98_key::del, "\x7f"},
        {pc98_key::up, "\x0b"},
        {pc98_key::left, "\x08"},
        {pc98_key::right, "\x0c"},
        {pc98_key::down, "\x0a"},
        {pc98_key::home_clr, "\x1a"},
        {pc98_key::help, ""},
        {pc98_key::shift_home_clr, "\x1e"},
    };
    for (const editing& key : editing_keys)
        put_editing(block + pc98_key_at(key.key).extended_offset, key.string);
}

} // namespace

pc98_console_bios::pc98_console_bios(simulated_pc& pc, bool extended_set)
    : pc_(pc), extended_set_(extended_set) {
    // The store has no initial value of its own, so it is filled before the handler is installed
    // and can read it. The handler captures this, so the object must also stay at its address.
    put_user_definitions(definitions_);
    pc_.on_interrupt(0xDC, [this](registers& regs) { return answer(regs); });
}

bool pc98_console_bios::ctrl_switch_on() const {
    return (pc_.read_byte(work_segment, ctrl_switch_byte) & 1) != 0;
}

// Key must be a valid pc98_key number. The CTRL keys are numbered last, so one comparison covers
// them all, and they need both the extended set and the switch. Once pc98_init_keys has run, F1
// gives the two bytes 0xFF 0x3B in place of the user's string.
std::string pc98_console_bios::sends(int key) const {
    pc98_key_place place = pc98_key_at(key);
    if (key >= pc98_key::ctrl_f1 && !(extended_set_ && ctrl_switch_on())) return {};
    const std::uint8_t* entry = definitions_ + place.extended_offset;
    std::size_t size = place.size;
    // The marker and the 5 label bytes come before the string and are not sent. An entry without
    // the marker is read as a string from its first byte.
    if (place.size == function_entry_size && entry[0] == label_marker) {
        entry += 6;
        size -= 6;
    }
    // A string that fills its entry has no closing zero, so the entry's size bounds the scan as
    // well.
    std::size_t length = 0;
    while (length < size && entry[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(entry), length);
}

// The store is in the extended layout whichever layout is asked for. For the standard one each
// entry is moved to its own offset, and keys with a negative offset, the VF and CTRL keys, are
// left out.
void pc98_console_bios::read_out(std::uint8_t* block, bool extended) const {
    if (extended) {
        std::memcpy(block, definitions_, extended_block_size);
        return;
    }
    for (int key = 0; key < pc98_key::count; ++key) {
        pc98_key_place place = pc98_key_at(key);
        if (place.standard_offset >= 0)
            std::memcpy(block + place.standard_offset, definitions_ + place.extended_offset,
                        place.size);
    }
}

// The reverse of read_out. A standard block has no entries for the VF and CTRL keys, so their
// definitions stay as they were; an extended block replaces the whole store.
void pc98_console_bios::define_from(const std::uint8_t* block, bool extended) {
    if (extended) {
        std::memcpy(definitions_, block, extended_block_size);
        return;
    }
    for (int key = 0; key < pc98_key::count; ++key) {
        pc98_key_place place = pc98_key_at(key);
        if (place.standard_offset >= 0)
            std::memcpy(definitions_ + place.extended_offset, block + place.standard_offset,
                        place.size);
    }
}

// CL selects the function, AX the layout or switch value, and DS:DX the caller's buffer. The
// result is false only for a function not handled here; a request that is recognised but ignored
// still returns true.
bool pc98_console_bios::answer(registers& regs) {
    // Only 0x00FF selects the extended layout; any other AX is taken as the standard one.
    bool extended = regs.ax == 0x00FF;
    // A DOS without the extended set ignores requests in its layout.
    bool known_layout = !extended || extended_set_;
    std::uint8_t block[extended_block_size];
    std::size_t size = extended ? extended_block_size : standard_block_size;
    far_address buffer{regs.ds, regs.dx};
    switch (regs.cl()) {
    case 0x12:
        // Without the extended set AX keeps the caller's value. pc98_init_keys passes 0 and so
        // reads 0 as "no extended keys".
        if (extended_set_) regs.ax = product_answer;
        return true;
    case 0x0C:
        // The caller's buffer is left untouched in this case.
        if (!known_layout) return true;
        read_out(block, extended);
        pc_.write_memory(buffer, block, size);
        return true;
    case 0x0D:
        if (!known_layout) return true;
        pc_.read_memory(buffer, block, size);
        define_from(block, extended);
        return true;
    case 0x0F:
        // The argument runs opposite to the bit: AX 0 sets bit 0 and AX 1 clears it, while the
        // other seven bits are kept. A mode byte of 0x04 becomes 0x05 for AX 0. Larger values are
        // ignored.
        if (extended_set_ && regs.ax <= 1) {
            std::uint8_t mode = pc_.read_byte(work_segment, ctrl_switch_byte);
            pc_.poke_byte(work_segment, ctrl_switch_byte,
                          static_cast<std::uint8_t>(regs.ax == 0 ? mode | 1 : mode & ~1));
        }
        return true;
    default:
        return false;
    }
}

} // namespace zeb
