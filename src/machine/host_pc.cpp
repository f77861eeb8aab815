// The host machine: a simulated PC of the type PCTYPE names, with its
// keyboard services fed by the terminal keyboard.
#include "machine/host_pc.h"

#include "machine/machine_info.h"

#include <cstdlib>

namespace zeb {

namespace {

constexpr std::uint16_t bios_segment = 0x0040, dos_work_segment = 0x0060;
constexpr far_address dbcs_table = {0x00A0, 0x0000};
constexpr std::uint8_t screen_columns = 80, screen_rows = 25;

// The flag byte 0040:0017 for the modifiers of a key: left shift, CTRL, ALT.
std::uint8_t ibm_flags(std::uint8_t modifiers) {
    std::uint8_t flags = 0;
    if (modifiers & modifier::shift) flags |= 0x02;
    if (modifiers & modifier::ctrl) flags |= 0x04;
    if (modifiers & modifier::alt) flags |= 0x08;
    return flags;
}

// The shift byte 0000:053A of a PC-98: bit 0 SHIFT, bit 3 GRPH, bit 4 CTRL.
std::uint8_t pc98_shift_byte(std::uint8_t modifiers) {
    std::uint8_t flags = 0;
    if (modifiers & modifier::shift) flags |= 0x01;
    if (modifiers & modifier::alt) flags |= 0x08;
    if (modifiers & modifier::ctrl) flags |= 0x10;
    return flags;
}

// The scan code a BIOS pairs with a typed control character.
std::uint8_t scan_code_of_text(std::uint8_t byte) {
    switch (byte) {
    case 0x00:
        return 0x03; // Ctrl-@, the 2 key
    case 0x08:
        return 0x0E;
    case 0x09:
        return 0x0F;
    case 0x0D:
        return 0x1C;
    case 0x1B:
        return 0x01;
    default:
        return 0;
    }
}

// The editing keys with CTRL and with ALT held, as an IBM BIOS reports them.
struct editing_scan {
    std::uint8_t plain, ctrl, alt;
};
constexpr editing_scan editing_scans[] = {
    {scan::home, 0x77, 0x97}, {scan::up, 0x8D, 0x98},        {scan::page_up, 0x84, 0x99},
    {scan::left, 0x73, 0x9B}, {scan::right, 0x74, 0x9D},     {scan::end, 0x75, 0x9F},
    {scan::down, 0x91, 0xA0}, {scan::page_down, 0x76, 0xA1}, {scan::insert, 0x92, 0xA2},
    {scan::del, 0x93, 0xA3},
};

} // namespace

ibm_keystroke ibm_keystroke_of(std::uint8_t scan_code, std::uint8_t modifiers) {
    bool shift = modifiers & modifier::shift, ctrl = modifiers & modifier::ctrl,
         alt = modifiers & modifier::alt;
    auto special = [](int code) { return ibm_keystroke{0, static_cast<std::uint8_t>(code)}; };
    if (scan_code >= scan::f1 && scan_code <= scan::f10) {
        const int from_f1 = scan_code - scan::f1;
        if (alt) return special(scan::alt_f1 + from_f1);
        if (ctrl) return special(scan::ctrl_f1 + from_f1);
        if (shift) return special(scan::shift_f1 + from_f1);
        return special(scan_code);
    }
    if (scan_code == scan::f11 || scan_code == scan::f12) {
        if (alt) return special(scan_code + 6);   // Alt+F11 0x8B
        if (ctrl) return special(scan_code + 4);  // Ctrl+F11 0x89
        if (shift) return special(scan_code + 2); // Shift+F11 0x87
        return special(scan_code);
    }
    if (scan_code == scan::tab) {
        if (alt) return special(0xA5);
        if (ctrl) return special(0x94);
        if (shift) return special(scan::tab);
        return {0x09, scan::tab};
    }
    for (const editing_scan& key : editing_scans) {
        if (key.plain != scan_code) continue;
        if (alt) return special(key.alt);
        if (ctrl) return special(key.ctrl);
        return special(key.plain); // shift shows in the flag byte only
    }
    if (alt && scan_code >= 0x02 && scan_code <= 0x0D)
        return special(scan_code + 0x76); // Alt+1 0x78
    return special(scan_code);            // Alt with a letter: the letter's key
}

int pc98_key_of(std::uint8_t scan_code, std::uint8_t modifiers) {
    bool shift = modifiers & modifier::shift, ctrl = modifiers & modifier::ctrl,
         alt = modifiers & modifier::alt;
    auto function_key = [&](int plain, int shifted, int with_ctrl) {
        if (alt) return -1; // GRPH with a function key sends nothing
        if (ctrl) return with_ctrl;
        return shift ? shifted : plain;
    };
    if (scan_code >= scan::f1 && scan_code <= scan::f10) {
        int i = scan_code - scan::f1;
        return function_key(pc98_key::f1 + i, pc98_key::shift_f1 + i, pc98_key::ctrl_f1 + i);
    }
    if (scan_code == scan::f11 || scan_code == scan::f12) {
        int i = scan_code - scan::f11;
        return function_key(pc98_key::vf1 + i, pc98_key::shift_vf1 + i, pc98_key::ctrl_vf1 + i);
    }
    switch (scan_code) {
    case scan::page_up:
        return pc98_key::roll_up;
    case scan::page_down:
        return pc98_key::roll_down;
    case scan::insert:
        return pc98_key::ins;
    case scan::del:
        return pc98_key::del;
    case scan::up:
        return pc98_key::up;
    case scan::left:
        return pc98_key::left;
    case scan::right:
        return pc98_key::right;
    case scan::down:
        return pc98_key::down;
    case scan::end:
        return pc98_key::help;
    // Ctrl+Home is the IBM key of what SHIFT+HOME/CLR sends.
    case scan::home:
        return shift || ctrl ? pc98_key::shift_home_clr : pc98_key::home_clr;
    default:
        return -1;
    }
}

host_pc::host_pc(keyboard& keys, environment_lookup lookup)
    : keys_(keys), lookup_(lookup ? std::move(lookup) : environment_lookup(std::getenv)) {
    keep_log = false; // a long session would only grow the log
    const char* value = environment("PCTYPE");
    const pctype_row* row = value ? find_pctype_row(value) : nullptr;
    type_ = row ? row->code : machine_type::dosv;
    install_dos_console();
    answer_dbcs_query(row ? row->japanese != 0 : true);
    if (is_ibm_family(type_)) {
        dress_ibm();
    } else if (type_ == machine_type::pc98) {
        dress_pc98();
    } else if (type_ == machine_type::towns) {
        dress_towns();
    }
}

const char* host_pc::environment(const char* name) {
    return lookup_(name);
}

void host_pc::answer_dbcs_query(bool japanese) {
    static const std::uint8_t japanese_ranges[6] = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};
    static const std::uint8_t no_ranges[2] = {0x00, 0x00};
    if (japanese) {
        write_memory(dbcs_table, japanese_ranges, sizeof japanese_ranges);
    } else {
        write_memory(dbcs_table, no_ranges, sizeof no_ranges);
    }
    on_interrupt(0x21, [](registers& regs) {
        if (regs.ax != 0x6300) return false;
        regs.ds = dbcs_table.segment;
        regs.si = dbcs_table.offset;
        regs.set_al(0);
        regs.carry = false;
        return true;
    });
}

void host_pc::dress_ibm() {
    using namespace machine_type;
    poke_word(bios_segment, 0x00, 0x03F8); // COM1
    poke_word(bios_segment, 0x08, 0x0378); // LPT1
    poke_word(bios_segment, 0x80, 0x001E); // keyboard buffer start and end
    poke_word(bios_segment, 0x82, 0x003E);
    bool dosv_machine = type_ == dosv || type_ == dosv_english;
    bool ax_machine = type_ == ax || type_ == ax_english;
    bool j3100_machine = type_ == j3100 || type_ == j3100_english;
    std::uint8_t mode = j3100_machine ? 0x74 : 0x03;
    poke_byte(bios_segment, 0x49, mode);
    poke_word(bios_segment, 0x4A, screen_columns);
    poke_byte(bios_segment, 0x84, screen_rows - 1);
    install_ibm_keyboard();

    std::uint16_t country = type_ == ax ? 0x51 : 1;
    on_interrupt(0x10, [=](registers& regs) {
        switch (regs.ah()) {
        case 0x0F: // video state
            regs.ax = static_cast<std::uint16_t>(screen_columns << 8 | mode);
            regs.bx &= 0x00FF;
            return true;
        case 0x11: // font information
            if (regs.al() != 0x30) return false;
            regs.cx = 16;
            regs.set_dl(screen_rows - 1);
            return true;
        case 0x1D: // DOS/V shift-status line: the terminal shows none
            if (!dosv_machine || regs.al() != 0x02) return false;
            regs.bx = 0;
            return true;
        case 0x50: // AX: the display's country code
            if (!ax_machine || regs.al() != 0x01) return false;
            regs.set_al(0);
            regs.bx = country;
            return true;
        case 0x88: // J-3100: the font address
            if (!j3100_machine) return false;
            regs.es = 0xE000;
            regs.bx = 0x0000;
            return true;
        default:
            return false;
        }
    });
    on_interrupt(0x15, [=](registers& regs) {
        if (regs.ax != 0x5000) return false;
        if (dosv_machine) { // the DOS/V font service
            regs.carry = false;
            regs.set_ah(0);
            regs.es = 0xF000;
            regs.bx = 0xA000;
        } else {
            regs.carry = true;
            regs.set_ah(0x86); // function not supported
        }
        return true;
    });
}

void host_pc::dress_pc98() {
    poke_word(0x0000, 0x0524, 0x0502); // keyboard buffer: empty, consistent
    poke_word(0x0000, 0x0526, 0x0502);
    poke_byte(0x0000, 0x0528, 0);
    poke_byte(dos_work_segment, 0x0111, 1);    // function-key line shown
    poke_byte(dos_work_segment, 0x0112, 0x17); // last scrolling row
    poke_byte(dos_work_segment, 0x0113, 1);    // 25-line mode
    pc98_bios_ = std::make_unique<pc98_console_bios>(*this, true);
}

void host_pc::dress_towns() {
    set_port_word(0x30, 0x0003);
    set_port_byte(0x20E, 0);
    on_interrupt(0x91, [](registers& regs) {
        if (regs.ah() != 0x04) return false;
        regs.set_ah(0);
        regs.set_dl(screen_columns);
        regs.set_dh(screen_rows);
        return true;
    });
}

// A key that sends nothing (one a PC-98 lacks) is passed over while waiting
// without limit; a keyboard that gives no event even then has nothing more
// to give, and the read ends empty instead of spinning here.
bool host_pc::wait_for_key(int timeout_ms) {
    for (;;) {
        key_event event = keys_.next_event(timeout_ms);
        if (event.type == key_event::kind::none) return false;
        if (event.type == key_event::kind::ending || event.type == key_event::kind::resize) {
            cut_short_ = event.type;
            return false;
        }
        if (queue_event(event)) return true;
        if (timeout_ms >= 0) return false;
    }
}

bool host_pc::queue_event(const key_event& event) {
    return pc98_bios_ ? queue_pc98_event(event) : queue_ibm_event(event);
}

// IBM family and generic DOS alike: the DOS console reads the BIOS buffer,
// a key without a character as 0x00 and its scan code.
bool host_pc::queue_ibm_event(const key_event& event) {
    std::uint8_t flags = ibm_flags(event.modifiers);
    if (event.type == key_event::kind::text) {
        for (int i = 0; i < event.length; ++i)
            bios_keys.push_back({event.bytes[i], scan_code_of_text(event.bytes[i]), flags});
        return event.length > 0;
    }
    ibm_keystroke stroke = ibm_keystroke_of(event.scan_code, event.modifiers);
    bios_keys.push_back({stroke.character, stroke.scan_code, flags});
    return true;
}

// PC-98: a key sends the string defined for it now.
bool host_pc::queue_pc98_event(const key_event& event) {
    poke_byte(0x0000, 0x053A, pc98_shift_byte(event.modifiers));
    if (event.type == key_event::kind::text) {
        for (int i = 0; i < event.length; ++i) console_bytes.push_back(event.bytes[i]);
        return event.length > 0;
    }
    if (event.scan_code == scan::tab) { // SHIFT+TAB: TAB with SHIFT down
        console_bytes.push_back(0x09);
        return true;
    }
    int key = pc98_key_of(event.scan_code, event.modifiers);
    if (key < 0) return false;
    std::string sent = pc98_bios_->sends(key);
    for (char byte : sent) console_bytes.push_back(static_cast<std::uint8_t>(byte));
    return !sent.empty();
}

int host_pc::dos_input::next_char() {
    registers regs;
    regs.ax = 0x0700;
    pc_.cut_short_ = key_event::kind::none;
    pc_.interrupt(0x21, regs);
    if (pc_.cut_short_ == key_event::kind::ending) return ending;
    if (pc_.cut_short_ == key_event::kind::resize) return resized;
    std::uint8_t byte = regs.al();
    // What follows the prefix of a special key is there already: the scan
    // code of an IBM key, the second byte of a PC-98 key string.
    std::uint8_t prefix = pc_.type_ == machine_type::pc98 ? key_prefix : 0x00;
    if (byte != prefix) return byte;
    if (pc_.console_bytes.empty()) return special_key;
    std::uint8_t scan_code = pc_.console_bytes.front();
    pc_.console_bytes.pop_front();
    return special_key + scan_code;
}

host_pc& install_host_pc() {
    static std::unique_ptr<host_pc> host;
    host = std::make_unique<host_pc>(the_keyboard());
    install_machine(host.get());
    set_char_source(&host->console_input());
    return *host;
}

} // namespace zeb
