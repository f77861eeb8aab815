/*
 * Checks the key definitions that the PC-98 driver installs, first as plain tables and then
 * through a simulated console BIOS. The layout table says where each key lies in the standard and
 * the extended block, and expect_block walks it over both. The fixture tests load user definitions
 * through INT DCh, run the driver's init and restore, and compare what the console then holds. The
 * driver keeps its saved block in the global pc98_keys, so the machine layer is reset around each
 * test.
 */
#include "machine/pc98_keys.h"

#include "machine/machine_driver.h"
#include "machine/pc98_console_bios.h"
#include "machine/simulated_pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zeb::test {

namespace {

// A run of entries: count keys from the given offsets, sending these codes.
struct entry_run {
    int standard_offset; // -1: not in the standard block
    int extended_offset;
    // Bytes per entry, which is also the step from one key to the next.
    int size;
    std::vector<std::uint8_t> scan_codes;
};

std::vector<std::uint8_t> counting(std::uint8_t first, int count) {
    std::vector<std::uint8_t> codes;
    for (int i = 0; i < count; ++i) codes.push_back(static_cast<std::uint8_t>(first + i));
    return codes;
}

// The two layouts part after f1..f10, which take 10 * 16 = 160 bytes: the extended block goes on
// with VF1, the standard one with SHIFT+f1. The last runs end at 356 + 5 * 6 = 386 and 706 + 5 *
// 16 = 786, the sizes of the blocks.
const std::vector<entry_run> layout = {
    {0, 0, 16, counting(0x3B, 10)},                      // f1..f10
    {-1, 160, 16, {0x85, 0x86, 0xF0, 0xF1, 0xF2}},       // VF1..VF5
    {160, 240, 16, counting(0x54, 10)},                  // SHIFT+f1..f10
    {-1, 400, 16, {0x87, 0x88, 0xF3, 0xF4, 0xF5}},       // SHIFT+VF1..VF5
    {320, 480, 6, {0x49, 0x51, 0x52, 0x53, 0x48, 0x4B}}, // ROLL UP .. left
    {356, 516, 6, {0x4D, 0x50, 0x47, 0x4F, 0x77}},       // right .. SHIFT+HOME/CLR
    {-1, 546, 16, counting(0x5E, 10)},                   // CTRL+f1..f10
    {-1, 706, 16, {0x89, 0x8A, 0xF6, 0xF7, 0xF8}},       // CTRL+VF1..VF5
};

// The editor's entry: a blank label (function keys) and 0xFF, scan code.
std::vector<std::uint8_t> editor_entry(int size, std::uint8_t scan_code) {
    std::vector<std::uint8_t> entry(size, 0);
    int at = 0;
    // A 16-byte entry holds 0xFE and five blanks, so its codes start at byte 6; a 6-byte entry has
    // no label and starts with 0xFF. The remaining bytes stay 0.
    if (size == 16) {
        entry[0] = 0xFE;
        for (int i = 1; i <= 5; ++i) entry[i] = ' ';
        at = 6;
    }
    entry[at] = 0xFF;
    entry[at + 1] = scan_code;
    return entry;
}

template <std::size_t n>
void expect_block(const std::array<std::uint8_t, n>& block, bool extended) {
    std::vector<int> covered(n, 0);
    for (const entry_run& run : layout) {
        int offset = extended ? run.extended_offset : run.standard_offset;
        if (offset < 0) continue;
        for (std::uint8_t scan : run.scan_codes) {
            std::vector<std::uint8_t> got(block.begin() + offset,
                                          block.begin() + offset + run.size);
            EXPECT_EQ(got, editor_entry(run.size, scan)) << "offset " << offset;
            // Counts how often each byte is claimed: a 0 left at the end is a gap between entries,
            // a 2 is an overlap.
            for (int i = 0; i < run.size; ++i) ++covered[offset + i];
            offset += run.size;
        }
    }
    EXPECT_EQ(covered, std::vector<int>(n, 1)); // the entries tile the block exactly
}

TEST(pc98_key_blocks, every_entry_lies_at_its_offset_with_its_scan_code) {
    expect_block(standard_key_block, false);
    expect_block(extended_key_block, true);
}

class pc98_keys_test : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_machine_layer();
        install_machine(&pc);
    }
    void TearDown() override {
        install_machine(nullptr);
        reset_machine_layer();
    }

    // The user's own definitions: f1 sends "dir\r", HELP sends "?".
    void define_user_keys(pc98_console_bios& bios, bool extended) {
        // Starts from the definitions in force, so only f1 and HELP differ from what the console
        // had.
        std::vector<std::uint8_t> block(bios.definitions(),
                                        bios.definitions() + extended_block_size);
        // Offset 6 skips the label of f1. The fifth byte copied is the 0 that ends the string.
        std::memcpy(block.data() + 6, "dir\r\0", 5);
        // HELP is the fourth key of the run at 516, so its entry starts at 516 + 3 * 6 = 534.
        block[534] = '?';
        if (!extended) { // the same keys in the standard layout
            std::vector<std::uint8_t> standard(standard_block_size);
            // Drops the runs that the standard block lacks: f1..f10, SHIFT+f1..f10 and the 11
            // six-byte keys move together, 160 + 160 + 66 = 386 bytes.
            std::memcpy(standard.data(), block.data(), 160);
            std::memcpy(standard.data() + 160, block.data() + 240, 160);
            std::memcpy(standard.data() + 320, block.data() + 480, 66);
            block = standard;
        }
        pc.write_memory(pc.transfer_area(), block.data(), block.size());
        registers regs;
        regs.cx = 0x0D;
        regs.ax = extended ? 0x00FF : 0x0000;
        regs.ds = pc.transfer_area().segment;
        regs.dx = pc.transfer_area().offset;
        pc.interrupt(0xDC, regs);
        // Forgets this setup call, so the log holds only what the driver does afterwards.
        pc.calls.clear();
    }
    std::vector<std::uint8_t> definitions(const pc98_console_bios& bios) {
        return {bios.definitions(), bios.definitions() + extended_block_size};
    }
    // The CTRL-function-key switch calls issued, by their AX.
    std::vector<std::uint16_t> switch_calls() {
        std::vector<std::uint16_t> calls;
        for (const auto& call : pc.calls)
            if (call.number == 0xDC && call.in.cl() == 0x0F) calls.push_back(call.in.ax);
        return calls;
    }

    simulated_pc pc;
};

TEST_F(pc98_keys_test, without_the_extended_set_the_standard_block_is_installed) {
    pc98_console_bios bios(pc, false);
    define_user_keys(bios, false);
    std::vector<std::uint8_t> user = definitions(bios);
    std::string vf1 = bios.sends(pc98_key::vf1), ctrl_f1 = bios.sends(pc98_key::ctrl_f1);

    pc98_driver.init();
    EXPECT_EQ(pc98_keys.extended_keys, 0);
    // Only the first 160 bytes can be compared directly: the saved block has the standard layout
    // and user the extended one, and they differ from there on.
    EXPECT_EQ(std::memcmp(pc98_keys.saved_key_block, user.data(), 160), 0); // 386 read
    EXPECT_EQ(bios.sends(pc98_key::f1), "\xFF\x3B");
    EXPECT_EQ(bios.sends(pc98_key::roll_down), "\xFF\x51");
    EXPECT_EQ(bios.sends(pc98_key::vf1), vf1); // the keys the layout lacks keep theirs
    EXPECT_EQ(bios.sends(pc98_key::ctrl_f1), ctrl_f1);
    EXPECT_TRUE(switch_calls().empty());

    pc98_driver.restore();
    EXPECT_EQ(definitions(bios), user);
    EXPECT_EQ(bios.sends(pc98_key::f1), "dir\r");
    EXPECT_TRUE(switch_calls().empty());
}

TEST_F(pc98_keys_test, restore_gives_back_what_init_read_and_the_switch_as_it_was) {
    for (bool switch_was_on : {true, false}) {
        SCOPED_TRACE(switch_was_on ? "switch on" : "switch off");
        pc.reset();
        reset_machine_layer();
        // The switch state has to be in memory after the reset, which would wipe it, and before
        // init, which must find it in order to restore it.
        pc.poke_byte(0x60, 0x10C, switch_was_on ? 0x01 : 0x00);
        pc98_console_bios bios(pc, true);
        define_user_keys(bios, true);
        std::vector<std::uint8_t> user = definitions(bios);

        pc98_driver.init();
        EXPECT_NE(pc98_keys.extended_keys, 0);
        EXPECT_EQ(definitions(bios),
                  std::vector<std::uint8_t>(extended_key_block.begin(), extended_key_block.end()));
        EXPECT_TRUE(bios.ctrl_switch_on());
        EXPECT_EQ(bios.sends(pc98_key::ctrl_f1), "\xFF\x5E");
        // Init issues the switch-on call, AX=0, even when the switch is already on.
        EXPECT_EQ(switch_calls(), std::vector<std::uint16_t>{0x0000});

        pc98_driver.restore();
        // Read back from the console BIOS: what init saved.
        registers regs;
        regs.cx = 0x0C;
        regs.ax = 0x00FF;
        regs.ds = pc.transfer_area().segment;
        regs.dx = pc.transfer_area().offset;
        pc.interrupt(0xDC, regs);
        std::vector<std::uint8_t> read_back(extended_block_size);
        pc.read_memory(pc.transfer_area(), read_back.data(), read_back.size());
        EXPECT_EQ(read_back, user);
        EXPECT_EQ(std::memcmp(pc98_keys.saved_key_block, user.data(), extended_block_size), 0);
        EXPECT_EQ(bios.sends(pc98_key::help), "?");
        EXPECT_EQ(bios.ctrl_switch_on(), switch_was_on);
        std::vector<std::uint16_t> after_init = {0x0000};
        // Restore issues AX=1 only if the switch was off before init; otherwise leaving it on is
        // already right.
        if (!switch_was_on) after_init.push_back(0x0001);
        EXPECT_EQ(switch_calls(), after_init);

        // A second restore changes nothing.
        pc98_driver.restore();
        EXPECT_EQ(definitions(bios), user);
        EXPECT_EQ(bios.ctrl_switch_on(), switch_was_on);
    }
}

TEST_F(pc98_keys_test, restore_before_init_leaves_the_user_keys_alone) {
    pc98_console_bios bios(pc, true);
    std::vector<std::uint8_t> user = definitions(bios);
    pc98_driver.restore();
    EXPECT_EQ(definitions(bios), user);
    // Nothing has been saved at this point, so restore must not write a block. The empty log shows
    // that it does not call the console BIOS at all.
    EXPECT_TRUE(pc.calls.empty());
}

} // namespace

} // namespace zeb::test
