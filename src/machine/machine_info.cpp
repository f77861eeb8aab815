// Machine-type detection: PCTYPE first, then the IBM BIOS data area, the
// PC-98 work areas, the FM TOWNS ports, and the generic machine last.
#include "machine/machine_info.h"

namespace zeb {

// Type 0 here is what detect_machine takes as a request to detect; install_machine_driver sets the
// type again before each detection.
machine_info detected_machine = {};

// Names are compared as prefixes and the first match wins. No name here begins another, so the
// order does not affect the result yet; a longer name added later must stand before a shorter one
// that begins it. The null name is what stops the search.
const pctype_row pctype_table[9] = {
    {"DOSV", machine_type::dosv, 1},
    {"AX", machine_type::ax, 1},
    {"J3100", machine_type::j3100, 1},
    {"IBMPC", machine_type::ibm_pc, 0},
    {"PC98", machine_type::pc98, 1},
    {"TOWNS", machine_type::towns, 1},
    {"MSDOS", machine_type::msdos, 1},
    {"PCDOS", machine_type::pcdos, 0},
    {nullptr, 0, 0},
};

namespace {

constexpr std::uint8_t video_bios = 0x10, system_services = 0x15, dos = 0x21, towns_bios = 0x91;
constexpr std::uint16_t bios_segment = 0x40, dos_work_segment = 0x60;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The registers are passed by value, so the caller's copy keeps its input. When the machine lacks
// the service the result equals that input, and the probes below choose starting values that then
// read as "not found".
registers call(std::uint8_t number, registers regs) {
    the_machine().interrupt(number, regs);
    return regs;
}

std::uint8_t byte_at(std::uint16_t segment, std::uint16_t offset) {
    return the_machine().read_byte(segment, offset);
}

std::uint16_t word_at(std::uint16_t segment, std::uint16_t offset) {
    return the_machine().read_word(segment, offset);
}

// PC-98 keyboard buffer: 16 two-byte slots from 0000:0502, wrapping.
constexpr std::uint16_t key_buffer_start = 0x0502, key_buffer_end = 0x0522;

bool in_key_buffer(std::uint16_t pointer) {
    return pointer >= key_buffer_start && pointer < key_buffer_end;
}

// Holds when the tail lies exactly the waiting count of slots past the head, wrapped once at the
// buffer's end. With head 0x051E and 3 keys waiting, 0x051E + 6 = 0x0524, which wraps to 0x0504.
// Zeroed memory fails the range check, so it does not pass for an empty buffer.
bool pc98_key_buffer_consistent() {
    std::uint16_t head = word_at(0, 0x0524), tail = word_at(0, 0x0526);
    std::uint16_t waiting = byte_at(0, 0x0528);
    if (!in_key_buffer(head) || !in_key_buffer(tail)) return false;
    std::uint16_t expected = static_cast<std::uint16_t>(head + 2 * waiting);
    if (expected >= key_buffer_end) expected = static_cast<std::uint16_t>(expected - 0x20);
    return tail == expected;
}

// The last row must agree with both the line mode and the key line: in 25-line mode it is 0x18
// with the key line hidden and 0x17 with it shown, as the line takes one row. Zeroed memory
// selects 20-line mode without a key line but has last row 0, not 0x13, and fails.
bool pc98_console_area_consistent() {
    std::uint8_t key_line = byte_at(dos_work_segment, 0x0111);
    std::uint8_t last_row = byte_at(dos_work_segment, 0x0112);
    std::uint8_t line_mode = byte_at(dos_work_segment, 0x0113);
    if (key_line >= 3) return false;
    if (line_mode == 0) return last_row == (key_line == 0 ? 0x13 : 0x12); // 20 lines
    if (line_mode == 1) return last_row == (key_line == 0 ? 0x18 : 0x17); // 25 lines
    return false;
}

} // namespace

bool is_ibm_family(std::uint16_t type) {
    using namespace machine_type;
    return type == dosv || type == dosv_english || type == ax || type == ax_english ||
           type == j3100 || type == j3100_english || type == ibm_pc;
}

// Value must not be null. A value shorter than the name stops at its terminating zero, which
// equals no letter, so nothing past it is read. Text after the name is ignored: "dosv7" finds the
// DOSV row.
const pctype_row* find_pctype_row(const char* value) {
    for (const pctype_row* row = pctype_table; row->name; ++row) {
        const char* name = row->name;
        const char* at = value;
        while (*name && upper(*at) == *name) ++name, ++at;
        if (!*name) return row;
    }
    return nullptr;
}

std::uint16_t lookup_pctype(machine_info& info) {
    const char* value = the_machine().environment("PCTYPE");
    const pctype_row* row = value ? find_pctype_row(value) : nullptr;
    info.type = row ? row->code : 0;
    info.japanese = row ? row->japanese : 0;
    return info.type;
}

// The first pair of words is enough by itself; otherwise both the serial and the parallel address
// must be known ones. Memory that reads 0 passes neither test.
bool probe_ibm_bios_area() {
    if (word_at(bios_segment, 0x80) == 0x001E && word_at(bios_segment, 0x82) == 0x003E) return true;
    std::uint16_t serial = word_at(bios_segment, 0x00), parallel = word_at(bios_segment, 0x08);
    return (serial == 0x03F8 || serial == 0x02F8) &&
           (parallel == 0x0378 || parallel == 0x0278 || parallel == 0x03BC);
}

// An unanswered call leaves AH at 0x50 and so fails. The last test also rejects a reply that
// reports success but leaves ES:BX at its input, 0000:0100, because no routine address came back.
bool probe_dosv_font() {
    registers in;
    in.ax = 0x5000; // font read routine of 16x16 double-byte characters
    in.bx = 0x0100;
    in.dx = 0x1010;
    registers out = call(system_services, in);
    return !out.carry && out.ah() == 0 && !(out.es == 0 && out.bx == 0x0100);
}

// DS and SI go in as 0, so a pair still 0 means that no table was returned. A table whose first
// word is 0 has no lead-byte ranges, which marks English mode.
std::uint16_t classify_dosv() {
    registers in;
    in.ax = 0x6300; // DBCS lead-byte table
    registers out = call(dos, in);
    if (out.ds == 0 && out.si == 0) return machine_type::ibm_pc;
    return word_at(out.ds, out.si) != 0 ? machine_type::dosv : machine_type::dosv_english;
}

// AL goes in as 1 and must come back 0, so a BIOS without this call gives 0 here.
std::uint16_t probe_ax() {
    registers in;
    in.ax = 0x5001; // the display's country code
    registers out = call(video_bios, in);
    if (out.al() != 0) return 0;
    if (out.bx == 1) return machine_type::ax_english;
    if (out.bx == 0x51) return machine_type::ax;
    return 0;
}

// ES and BX go in as 0, and both still 0 means the service did not answer. Only then does the
// current video mode decide the language; bit 7 is masked off first, so 0xE4 counts as 0x64 and
// gives the Japanese code.
std::uint16_t probe_j3100() {
    registers in;
    in.ax = 0x8800;
    registers out = call(video_bios, in);
    if (out.es == 0 && out.bx == 0) return 0;
    std::uint8_t mode = byte_at(bios_segment, 0x49) & 0x7F;
    bool japanese_mode = (mode >= 0x64 && mode <= 0x67) || (mode >= 0x74 && mode <= 0x77) ||
                         mode == 0x62 || mode == 0x72;
    return japanese_mode ? machine_type::j3100 : machine_type::j3100_english;
}

bool probe_pc98() {
    return pc98_key_buffer_consistent() || pc98_console_area_consistent();
}

// Ports that read all zeros fail on the low byte, and ports that read all ones fail on b and on
// the high byte.
bool probe_towns() {
    std::uint16_t w = the_machine().in_word(0x30);
    std::uint8_t b = the_machine().in_byte(0x20E);
    std::uint8_t low = static_cast<std::uint8_t>(w), high = static_cast<std::uint8_t>(w >> 8);
    return b <= 1 && low >= 1 && low <= 7 && high != 0xFF;
}

void read_ibm_screen(machine_info& info) {
    registers state;
    state.ax = 0x0F00;
    state = call(video_bios, state);
    info.video_mode = state.al() & 0x7F;
    info.columns = state.ah();

    registers font;
    font.ax = 0x1130;
    font.bx = 0x0100;
    font = call(video_bios, font);
    // DL is the number of the last row, so 24 gives 25 rows.
    info.scroll_rows = static_cast<std::uint8_t>(font.dl() + 1);

    registers status_line;
    // BX goes in as 0, so without this service total_rows equals scroll_rows. With 24 scroll rows
    // and BX returned as 1, the total is 25.
    status_line.ax = 0x1D02;
    status_line = call(video_bios, status_line);
    info.total_rows = static_cast<std::uint16_t>(info.scroll_rows + status_line.bx);

    info.text_vram = find_ibm_vram();
}

// ES:DI goes in as the address to fall back on. In mode 3 that is B800:0000, which stands if the
// BIOS does not know the call; in mode 0x70 it is 0000:0000, the "not determined" value. Other
// modes return that value without asking.
far_address find_ibm_vram() {
    registers state;
    state.ax = 0x0F00;
    state = call(video_bios, state);
    std::uint8_t mode = state.al() & 0x7F;
    registers buffer;
    buffer.ax = 0xFE00; // the video buffer, which DOS/V may move
    if (mode == 0x03) {
        buffer.es = 0xB800;
    } else if (mode != 0x70) {
        return {};
    }
    buffer = call(video_bios, buffer);
    return {buffer.es, buffer.di};
}

std::uint16_t detect_machine(machine_info& info) {
    using namespace machine_type;
    // A type already in info skips PCTYPE and the first-level probes, whose conditions all require
    // code 0. PCTYPE has the same effect when it names a machine.
    std::uint16_t code = info.type;
    if (code == 0) code = lookup_pctype(info);

    if (is_ibm_family(code) || (code == 0 && probe_ibm_bios_area())) {
        // Done before the sub-family is known, since the whole family shares these calls; the
        // J-3100 branch afterwards drops the video address found here.
        read_ibm_screen(info);
        // The sub-families are tried in this order whatever was asked for.
        if (code == dosv || code == dosv_english || probe_dosv_font()) {
            // Even a forced DOS/V type is classified again, so it can end as the English code or
            // as ibm_pc.
            code = classify_dosv();
            info.japanese = code == dosv;
        } else if (std::uint16_t found = probe_ax(); code == ax || code == ax_english || found) {
            code = found;
            info.japanese = code == ax;
        } else if (std::uint16_t j = probe_j3100(); code == j3100 || code == j3100_english || j) {
            code = j;
            info.japanese = code == j3100;
            info.text_vram = {};
        } else {
            code = ibm_pc;
        }
        info.type = code;
        return code;
    }

    if (code == pc98 || (code == 0 && probe_pc98())) {
        info.type = pc98;
        info.video_mode = 0xFF;
        // The work area holds the number of the last row. In 25-line mode 0x17 gives 24 rows plus
        // the key line, and 0x18 gives 25 rows without it, so the total is 25 either way.
        info.scroll_rows = static_cast<std::uint16_t>(byte_at(dos_work_segment, 0x0112) + 1);
        info.columns = 80;
        bool key_line_shown = byte_at(dos_work_segment, 0x0111) != 0;
        info.total_rows = static_cast<std::uint16_t>(info.scroll_rows + (key_line_shown ? 1 : 0));
        info.japanese = 1;
        info.text_vram = {0xA000, 0x0000};
        return pc98;
    }

    if (code == towns || (code == 0 && probe_towns())) {
        registers screen;
        screen.ax = 0x0400;
        screen = call(towns_bios, screen);
        info.type = towns;
        info.video_mode = 0xFE;
        // AH goes in as 4, so a BIOS that does not answer leaves it nonzero and the 80x25 default
        // applies. DL and DH are used only when AH comes back 0.
        info.columns = screen.ah() != 0 ? 80 : screen.dl();
        info.total_rows = screen.ah() != 0 ? 25 : screen.dh();
        info.scroll_rows = static_cast<std::uint16_t>(info.total_rows - 1);
        info.japanese = 1;
        info.text_vram = {};
        return towns;
    }

    // MSDOS, PCDOS and unrecognised machines end here. Their info.type already equals code, so it
    // is not written again.
    info.video_mode = 0xFF;
    info.scroll_rows = 24;
    info.columns = 80;
    info.total_rows = 25;
    info.text_vram = {};
    return code;
}

} // namespace zeb
