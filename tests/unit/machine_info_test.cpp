/*
 * Runs machine detection against a simulated PC whose memory, ports, environment and interrupt
 * handlers the tests fill in first. A test then calls either the whole detection through detect(),
 * which returns the type and fills info, or a single probe. Results are checked in the returned
 * value and the record, and in places also in the simulator's logs of addresses read and
 * interrupts called. The machine layer works on the simulated_pc installed last, so a test that
 * builds a local one installs it before calling into the layer.
 */
#include "machine/machine_info.h"

#include "machine/machine_driver.h"
#include "machine/simulated_pc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zeb {

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in machine_info's
// own namespace; from zeb::test it would not be picked up. The type prints as a hex number, so 'e'
// shows as 65.
void PrintTo(const machine_info& m, std::ostream* out) {
    *out << std::hex << "{type " << m.type << ", mode " << m.video_mode << ", rows " << std::dec
         << m.scroll_rows << "/" << m.total_rows << ", columns " << m.columns << ", japanese "
         << m.japanese << std::hex << ", vram " << m.text_vram.segment << ":" << m.text_vram.offset
         << "}";
}

} // namespace zeb

namespace zeb::test {

namespace {

class detect_test : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_machine_layer();
        install_machine(&pc);
    }
    // Detaches the machine before pc dies with the fixture. This also drops the local machines
    // that some tests install, which are already out of scope by now.
    void TearDown() override { install_machine(nullptr); }

    // The IBM BIOS data area's keyboard buffer limits.
    void ibm_bios_area() {
        pc.poke_word(0x40, 0x80, 0x001E);
        pc.poke_word(0x40, 0x82, 0x003E);
    }
    // INT 10h: video state and font information of a text screen.
    void video_bios(std::uint8_t mode, std::uint8_t columns, std::uint8_t last_row,
                    std::uint16_t status_rows = 0) {
        // The handler captures by value because it runs after video_bios has returned. Returning
        // false marks a call as not taken, which lets another INT 10h handler stand beside this
        // one. For mode 0x83 and 80 columns, AH=0Fh answers AX=5083h.
        pc.on_interrupt(0x10, [=](registers& r) {
            if (r.ah() == 0x0F)
                r.ax = static_cast<std::uint16_t>(columns << 8 | mode);
            else if (r.ax == 0x1130)
                r.set_dl(last_row);
            else if (r.ax == 0x1D02)
                r.bx = status_rows;
            else
                return false;
            return true;
        });
    }
    void dosv_font_service() {
        pc.on_interrupt(0x15, [](registers& r) {
            if (r.ax != 0x5000) return false;
            r.set_ah(0);
            r.es = 0xF000;
            r.bx = 0x1234;
            return true;
        });
    }
    // INT 21h AH=63h gives DS:SI = at, where the table's first word is first_word.
    void dbcs_table(far_address at, std::uint16_t first_word) {
        // The word is stored even when at is 0000:0000, so a test can tell a null table pointer
        // from a table whose first word is zero.
        pc.poke_word(at.segment, at.offset, first_word);
        pc.on_interrupt(0x21, [=](registers& r) {
            if (r.ax != 0x6300) return false;
            r.ds = at.segment;
            r.si = at.offset;
            return true;
        });
    }
    // INT 10h AX=5001h answers AL and BX.
    void country_code(std::uint8_t al, std::uint16_t bx) {
        pc.on_interrupt(0x10, [=](registers& r) {
            if (r.ax != 0x5001) return false;
            r.set_al(al);
            r.bx = bx;
            return true;
        });
    }
    void pc98_console_area(std::uint8_t key_line, std::uint8_t last_row, std::uint8_t line_mode) {
        // Segment 60h starts at linear 0x600, so these bytes lie at 0x711 to 0x713.
        pc.poke_byte(0x60, 0x111, key_line);
        pc.poke_byte(0x60, 0x112, last_row);
        pc.poke_byte(0x60, 0x113, line_mode);
    }
    void pc98_key_buffer(std::uint16_t head, std::uint16_t tail, std::uint8_t waiting) {
        pc.poke_word(0, 0x524, head);
        pc.poke_word(0, 0x526, tail);
        pc.poke_byte(0, 0x528, waiting);
    }
    // Takes a linear address, segment * 16 + offset: 0040:0080 is looked up as 0x480.
    bool was_read(std::uint32_t linear) {
        return std::find(pc.addresses_read.begin(), pc.addresses_read.end(), linear) !=
               pc.addresses_read.end();
    }
    std::uint16_t detect() {
        // Clearing the record keeps a second detection in the same test from passing on values
        // left by the first.
        info = {};
        return detect_machine(info);
    }

    simulated_pc pc;
    machine_info info = {};
};

// The value has to begin with a complete known name: "DOSV/US" and "AXIS" match, while "J31" stops
// too early and a leading blank or a hyphen in the name spoils the match.
TEST_F(detect_test, pctype_names_a_machine_by_its_first_letters_in_any_case) {
    struct row {
        const char* value; // nullptr: unset
        std::uint16_t type, japanese;
    } rows[] = {
        {nullptr, 0, 0},     {"", 0, 0},        {"pc98", 0x98, 1},  {"PC98XA", 0x98, 1},
        {"DOSV/US", 'V', 1}, {"PC-98", 0, 0},   {"J31", 0, 0},      {"j3100", 'J', 1},
        {"AXIS", 'A', 1},    {"ibmpc", 'e', 0}, {"Towns", 0xD4, 1}, {"MSDOS", 'M', 1},
        {"pcdos", 'm', 0},   {" DOSV", 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "unset");
        simulated_pc machine;
        if (r.value) machine.set_environment("PCTYPE", r.value);
        install_machine(&machine);
        // The record starts with type 0x42 and japanese 7, so the rows that expect 0 show that the
        // lookup stores zeros instead of leaving the fields alone.
        machine_info record = {0x42, 0, 0, 0, 0, 7, {}};
        EXPECT_EQ(lookup_pctype(record), r.type);
        EXPECT_EQ(record.type, r.type);
        EXPECT_EQ(record.japanese, r.japanese);
    }
}

TEST_F(detect_test, pctype_pc98_skips_every_probe) {
    ibm_bios_area(); // probing would find an IBM machine first
    pc.set_environment("PCTYPE", "pc98");
    pc98_console_area(1, 0x17, 1);
    EXPECT_EQ(detect(), 0x98);
    EXPECT_EQ(info.type, 0x98);
    EXPECT_FALSE(was_read(0x480)); // IBM keyboard buffer limits
    EXPECT_FALSE(was_read(0x524)); // PC-98 keyboard buffer
    EXPECT_FALSE(was_read(0x713)); // PC-98 line mode
    // With the type forced to PC-98, detection issues no interrupt at all.
    EXPECT_TRUE(pc.calls.empty());

    pc.set_environment("PCTYPE", "PC-98"); // matches no row: probing finds the IBM area
    EXPECT_EQ(detect(), 'e');
}

TEST_F(detect_test, dosv_is_classified_by_the_dbcs_table) {
    struct row {
        far_address table;
        std::uint16_t first_word;
        std::uint16_t type, japanese;
    } rows[] = {
        {{0x0100, 0x0020}, 0x9F81, 'V', 1},
        {{0x0100, 0x0020}, 0x0000, 'v', 0},
        {{0x0000, 0x0000}, 0x9F81, 'e', 0},
    };
    // PCTYPE only picks the DOS/V path, and the table decides the rest: a nonzero first word gives
    // 'V', a zero one 'v'. The third row has 0x9F81 stored at address 0 and still gives 'e',
    // because the pointer itself is null.
    for (const row& r : rows) {
        // The reset has to come first, since it clears what the previous row set up; the
        // environment and the handler are then put in again.
        pc.reset();
        pc.set_environment("PCTYPE", "DOSV");
        dbcs_table(r.table, r.first_word);
        EXPECT_EQ(detect(), r.type);
        EXPECT_EQ(info.type, r.type);
        EXPECT_EQ(info.japanese, r.japanese);
    }
}

TEST_F(detect_test, a_forced_ax_whose_country_code_call_fails_is_type_0) {
    // BX counts only when AL is 0: BX=51h gives 'A' with AL=0 but type 0 with AL=1. With AL=0, a
    // BX of 2 gives type 0 as well, so the name in PCTYPE is not enough by itself.
    struct row {
        std::uint8_t al;
        std::uint16_t bx;
        std::uint16_t type, japanese;
    } rows[] = {
        {0x01, 0x51, 0, 0},
        {0x00, 0x51, 'A', 1},
        {0x00, 0x01, 'a', 0},
        {0x00, 0x02, 0, 0},
    };
    for (const row& r : rows) {
        pc.reset();
        pc.set_environment("PCTYPE", "AX");
        country_code(r.al, r.bx);
        EXPECT_EQ(detect(), r.type) << int(r.al) << " " << r.bx;
        EXPECT_EQ(info.japanese, r.japanese);
    }
}

TEST_F(detect_test, ibmpc_becomes_dosv_when_the_font_service_answers) {
    pc.set_environment("PCTYPE", "IBMPC");
    // The table is present from the start, yet the first detection gives 'e', so a table without
    // the font service does not make a DOS/V machine. Once the service answers, the same table
    // leads to 'V'.
    dbcs_table({0x0100, 0x0020}, 0x9F81);
    EXPECT_EQ(detect(), 'e'); // no font service: plain IBM PC, English
    EXPECT_EQ(info.japanese, 0);
    dosv_font_service();
    EXPECT_EQ(detect(), 'V');
    EXPECT_EQ(info.japanese, 1);
}

TEST_F(detect_test, the_font_probe_needs_carry_clear_ah_0_and_an_address) {
    // An ES of 0 does not rule the address out: 0000:0200 is accepted and 0000:0100 is not, so BX
    // matters when ES is 0. The carry and AH rows use the good address F000:0100, so each fails
    // for one reason only.
    struct row {
        bool carry;
        std::uint8_t ah;
        std::uint16_t es, bx;
        bool found;
    } rows[] = {
        {false, 0, 0xF000, 0x0100, true},  {false, 0, 0x0000, 0x0200, true},
        {true, 0, 0xF000, 0x0100, false},  {false, 0x86, 0xF000, 0x0100, false},
        {false, 0, 0x0000, 0x0100, false},
    };
    for (const row& r : rows) {
        simulated_pc machine;
        machine.on_interrupt(0x15, [=](registers& regs) {
            regs.carry = r.carry;
            regs.set_ah(r.ah);
            regs.es = r.es;
            regs.bx = r.bx;
            // The call counts as answered in the failing rows too, so the probe has to judge by
            // the registers and not by a missing handler.
            return true;
        });
        install_machine(&machine);
        EXPECT_EQ(probe_dosv_font(), r.found) << r.carry << " " << int(r.ah) << " " << r.es;
    }
}

TEST_F(detect_test, msdos_gets_the_generic_geometry) {
    pc.set_environment("PCTYPE", "MSDOS");
    EXPECT_EQ(detect(), 'M');
    machine_info expected = {'M', 0xFF, 24, 80, 25, 1, {}};
    EXPECT_EQ(info, expected);
}

TEST_F(detect_test, an_all_zero_machine_is_generic_with_80_by_25) {
    EXPECT_EQ(detect(), 0);
    // Zeroed memory must not pass for a PC-98. Head, tail and count of 0 agree with each other but
    // lie outside the key buffer, and a last row of 0 fits neither line mode.
    machine_info expected = {0, 0xFF, 24, 80, 25, 0, {}};
    EXPECT_EQ(info, expected);
}

TEST_F(detect_test, pc98_geometry_follows_the_console_work_area) {
    struct row {
        std::uint8_t key_line, last_row, line_mode;
        std::uint16_t scroll_rows, total_rows;
    } rows[] = {
        {1, 0x17, 1, 24, 25}, // 25 lines, function-key line shown
        {0, 0x18, 1, 25, 25}, // hidden
        {2, 0x12, 0, 19, 20}, // 20 lines, shown
    };
    // The scrolling rows are last_row + 1, and a nonzero key_line adds one to the total: 0x12 + 1
    // = 19 and 20 in all, or 0x18 + 1 = 25 for both when the line is hidden.
    for (const row& r : rows) {
        // An empty but consistent key buffer is enough for the probe, so these rows test the
        // geometry alone.
        pc98_key_buffer(0x0502, 0x0502, 0);
        pc98_console_area(r.key_line, r.last_row, r.line_mode);
        EXPECT_EQ(detect(), 0x98);
        machine_info expected = {0x98, 0xFF, r.scroll_rows, 80, r.total_rows, 1, {0xA000, 0}};
        EXPECT_EQ(info, expected) << int(r.last_row);
    }
}

TEST_F(detect_test, pc98_probe_accepts_a_consistent_key_buffer_or_console_area) {
    // One half of each row is made useless so that the other decides: 9, 9, 9 is no valid console
    // area, and 0x0600 lies outside the key buffer. A key takes two bytes, so 0x0502 to 0x0506 is
    // 2 keys. In the wrapped row, 0x0520 steps to 0x0502 and then to 0x0504, again 2.
    struct row {
        std::uint16_t head, tail;
        std::uint8_t waiting;
        std::uint8_t key_line, last_row, line_mode;
        bool found;
    } rows[] = {
        {0x0502, 0x0506, 2, 9, 9, 9, true},    // two keys waiting
        {0x0520, 0x0504, 2, 9, 9, 9, true},    // the tail wrapped
        {0x0520, 0x0524, 2, 9, 9, 9, false},   // tail outside the buffer
        {0x0502, 0x0504, 2, 9, 9, 9, false},   // count disagrees
        {0x0600, 0x0600, 0, 0, 0x18, 1, true}, // console area alone: 25 lines, no key line
        {0x0600, 0x0600, 0, 1, 0x13, 0, false}, {0x0600, 0x0600, 0, 0, 0x13, 0, true},
        {0x0600, 0x0600, 0, 3, 0x17, 1, false}, // key-line mode out of range
        {0x0600, 0x0600, 0, 1, 0x17, 2, false}, // unknown line mode
    };
    // For the console area the rows must add up to the line mode, 25 for mode 1 and 20 for mode 0.
    // With last row 0x13, no key line gives 19 + 1 = 20 and passes, while a key line makes it 21
    // and fails.
    for (const row& r : rows) {
        pc98_key_buffer(r.head, r.tail, r.waiting);
        pc98_console_area(r.key_line, r.last_row, r.line_mode);
        EXPECT_EQ(probe_pc98(), r.found)
            << std::hex << r.head << " " << r.tail << " " << int(r.last_row);
    }
    // Found from the console area alone, detection makes it a PC-98.
    pc98_key_buffer(0x0600, 0x0600, 0);
    pc98_console_area(0, 0x18, 1);
    EXPECT_EQ(detect(), 0x98);
}

TEST_F(detect_test, ibm_screen_geometry_and_video_memory) {
    ibm_bios_area();
    video_bios(0x83, 80, 23, 1); // mode 3 with bit 7 set, a one-row shift-status line
    EXPECT_EQ(detect(), 'e');
    EXPECT_EQ(info.video_mode, 3);
    EXPECT_EQ(info.columns, 80);
    EXPECT_EQ(info.scroll_rows, 24);
    EXPECT_EQ(info.total_rows, 25);
    // No handler answers AH=FEh yet, so the default address for mode 3 stands.
    EXPECT_EQ(info.text_vram, (far_address{0xB800, 0}));

    // DOS/V moves the buffer: INT 10h AH=FEh gives the new ES:DI.
    pc.on_interrupt(0x10, [](registers& r) {
        if (r.ah() != 0xFE) return false;
        r.es = 0x2000;
        r.di = 0x0010;
        return true;
    });
    EXPECT_EQ(find_ibm_vram(), (far_address{0x2000, 0x0010}));
}

TEST_F(detect_test, ibm_video_memory_by_mode) {
    struct row {
        std::uint8_t mode;
        far_address expected;
        bool asks_for_buffer;
    } rows[] = {
        {0x03, {0xB800, 0}, true},
        {0x70, {0, 0}, true},
        {0x07, {0, 0}, false},
        {0x12, {0, 0}, false},
    };
    for (const row& r : rows) {
        simulated_pc machine;
        machine.on_interrupt(0x10, [=](registers& regs) {
            if (regs.ah() == 0x0F) regs.ax = static_cast<std::uint16_t>(80 << 8 | r.mode);
            return regs.ah() == 0x0F;
        });
        install_machine(&machine);
        EXPECT_EQ(find_ibm_vram(), r.expected) << int(r.mode);
        // The log keeps the registers as they went in, so the request shows up although the
        // handler declined it.
        bool asked = std::any_of(machine.calls.begin(), machine.calls.end(),
                                 [](const auto& call) { return call.in.ah() == 0xFE; });
        EXPECT_EQ(asked, r.asks_for_buffer) << int(r.mode);
    }
}

TEST_F(detect_test, the_shift_status_line_is_added_in_8_bits_of_rows) {
    ibm_bios_area();
    video_bios(0x03, 80, 0xFF); // DL + 1 wraps to 0
    detect();
    // 0xFF + 1 is 0x100, and its low 8 bits are 0; a 16-bit sum would give 256.
    EXPECT_EQ(info.scroll_rows, 0);
}

TEST_F(detect_test, j3100_mode_decides_japanese_or_english) {
    struct row {
        std::uint8_t mode_byte;
        std::uint16_t type;
    } rows[] = {
        {0x74, 'J'}, {0x03, 'j'}, {0xF4, 'J'}, {0x62, 'J'}, {0x72, 'J'},
        {0x64, 'J'}, {0x67, 'J'}, {0x77, 'J'}, {0x68, 'j'}, {0x63, 'j'},
    };
    // INT 10h reports mode 3 in every row, so the type follows the byte at 0040:0049 instead. Bit
    // 7 of that byte is ignored: 0xF4 counts as 0x74 and gives 'J'.
    for (const row& r : rows) {
        pc.reset();
        ibm_bios_area();
        video_bios(0x03, 80, 24);
        pc.poke_byte(0x40, 0x49, r.mode_byte);
        pc.on_interrupt(0x10, [](registers& regs) {
            if (regs.ah() != 0x88) return false;
            // A nonzero ES is what lets the J-3100 probe succeed; BX is left alone.
            regs.es = 0xE000;
            return true;
        });
        EXPECT_EQ(detect(), r.type) << std::hex << int(r.mode_byte);
        EXPECT_EQ(info.japanese, r.type == 'J' ? 1 : 0);
        EXPECT_EQ(info.text_vram, far_address{}); // not determined on a J-3100
    }
    // A forced J-3100 whose probe leaves ES:BX at 0000:0000 is type 0.
    simulated_pc plain;
    plain.set_environment("PCTYPE", "J3100");
    install_machine(&plain);
    EXPECT_EQ(detect(), 0);
}

TEST_F(detect_test, towns_from_its_ports_with_its_screen_size) {
    pc.set_port_word(0x30, 0x0103);
    pc.set_port_byte(0x20E, 1);
    pc.on_interrupt(0x91, [](registers& r) {
        if (r.ah() != 0x04) return false;
        r.set_ah(0);
        r.set_dl(80);
        r.set_dh(30);
        return true;
    });
    EXPECT_EQ(detect(), 0xD4);
    // DH=30 is the total, and the scrolling rows are one fewer, 29.
    machine_info expected = {0xD4, 0xFE, 29, 80, 30, 1, {}};
    EXPECT_EQ(info, expected);

    // A screen query that fails (AH nonzero) falls back to 80 x 25.
    simulated_pc failing;
    failing.set_environment("PCTYPE", "TOWNS");
    // The comma expression returns true after setting AH, so the call counts as answered and only
    // AH reports the failure.
    failing.on_interrupt(0x91, [](registers& r) { return r.set_ah(1), true; });
    install_machine(&failing);
    EXPECT_EQ(detect(), 0xD4);
    EXPECT_EQ(info.columns, 80);
    EXPECT_EQ(info.total_rows, 25);
    EXPECT_EQ(info.scroll_rows, 24);
}

TEST_F(detect_test, towns_probe_checks_both_ports) {
    struct row {
        std::uint16_t word;
        std::uint8_t byte;
        bool found;
    } rows[] = {
        {0x0001, 0, true},  {0x0007, 1, true},  {0x0008, 0, false},
        {0x0000, 0, false}, {0xFF03, 0, false}, {0x0003, 2, false},
    };
    // The first three failures come from the word, since byte 0 passes in the first row. The high
    // half counts too: 0xFF03 fails, while 0x0103 passes in the test above. The last row fails on
    // its byte.
    for (const row& r : rows) {
        pc.set_port_word(0x30, r.word);
        pc.set_port_byte(0x20E, r.byte);
        EXPECT_EQ(probe_towns(), r.found) << std::hex << r.word << " " << int(r.byte);
    }
}

TEST_F(detect_test, ibm_bios_area_by_buffer_limits_or_port_addresses) {
    struct row {
        std::uint16_t start, end, serial, parallel;
        bool found;
    } rows[] = {
        {0x1E, 0x3E, 0, 0, true},    {0x1E, 0x40, 0, 0, false},  {0, 0, 0x3F8, 0x378, true},
        {0, 0, 0x2F8, 0x3BC, true},  {0, 0, 0x2F8, 0x278, true}, {0, 0, 0x3E8, 0x378, false},
        {0, 0, 0x3F8, 0x000, false},
    };
    // Either pair is enough, but both of its halves must fit: a serial address of 0x3F8 fails with
    // a parallel address of 0. All four words are written for each row, so no limits survive from
    // the row before.
    for (const row& r : rows) {
        pc.poke_word(0x40, 0x80, r.start);
        pc.poke_word(0x40, 0x82, r.end);
        pc.poke_word(0x40, 0x00, r.serial);
        pc.poke_word(0x40, 0x08, r.parallel);
        EXPECT_EQ(probe_ibm_bios_area(), r.found) << std::hex << r.serial << " " << r.parallel;
    }
}

} // namespace

} // namespace zeb::test
