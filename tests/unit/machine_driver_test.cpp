/*
 * Checks the default, IBM and PC-98 keyboard drivers against a simulated PC. A test fills the
 * simulated machine's key queues or sets a shift flag byte in its memory, then calls a driver's
 * functions and compares the key codes and states that come out. Those functions take no
 * arguments, so the fixture has to install the simulated machine before each test. Tests of
 * waiting queue their input as arrivals, which become readable only after an empty wait.
 */
#include "machine/machine_driver.h"

#include "machine/machine_info.h"
#include "machine/simulated_pc.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zeb::test {

namespace {

using bios_key = simulated_pc::bios_key;

// A machine whose keys arrive one by one, each only after a read has once
// found nothing waiting: as keys reach a real machine, between polls.
class trickling_pc : public simulated_pc {
  public:
    // Both lists are delivered in the same step, so a pair such as 0xFF 0x48 is never split
    // between two waits.
    struct arrival {
        std::vector<std::uint8_t> console; // bytes for DOS console input
        std::vector<bios_key> keys;        // keys for the IBM keyboard buffer
    };
    std::deque<arrival> arrivals;

  protected:
    // Each arrival takes two calls: the first only sets due_ and reports nothing, the second moves
    // the input into the queues and returns true. Clearing due_ there makes the next arrival wait
    // through an empty call again. With no arrivals left it returns false at once.
    bool wait_for_key(int) override {
        if (arrivals.empty()) return false;
        if (!due_) {
            due_ = true;
            return false;
        }
        due_ = false;
        for (std::uint8_t byte : arrivals.front().console) console_bytes.push_back(byte);
        for (const bios_key& key : arrivals.front().keys) bios_keys.push_back(key);
        arrivals.pop_front();
        return true;
    }

  private:
    bool due_ = false;
};

class driver_test : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_machine_layer();
        pc.install_dos_console();
        install_machine(&pc);
    }
    // The machine is uninstalled while pc still exists, because the fixture's members are
    // destroyed only after TearDown.
    void TearDown() override {
        install_machine(nullptr);
        reset_machine_layer();
    }

    // Every key code poll_key gives until it finds nothing waiting.
    std::vector<int> poll_all(const machine_driver& d) {
        std::vector<int> codes;
        // Only no_key ends the loop, so a code of 0x00 is collected like any other. The cast keeps
        // codes such as 0xFF0F positive, so they compare equal to the int values in the tables.
        for (key_code key; (key = d.poll_key()) != no_key;)
            codes.push_back(static_cast<std::uint16_t>(key));
        return codes;
    }

    trickling_pc pc;
};

TEST_F(driver_test, the_driver_follows_the_type_found) {
    struct row {
        std::uint16_t requested;
        const machine_driver* expected;
    } rows[] = {
        {0xD4, &default_driver}, {'M', &default_driver}, {'m', &default_driver},
        {0, &default_driver},    {'e', &ibm_driver},     {'V', &ibm_driver},
        {0x98, &pc98_driver},
    };
    for (const row& r : rows) {
        // The table starts empty and is filled by the call, so it is compared by its function
        // pointers and not by its address.
        machine_driver table = {};
        EXPECT_EQ(install_machine_driver(table, r.requested), 0);
        const machine_driver& d = *r.expected;
        EXPECT_TRUE(table.init == d.init && table.poll_key == d.poll_key &&
                    table.read_key == d.read_key && table.shift_state == d.shift_state &&
                    table.ctrl_state == d.ctrl_state && table.alt_state == d.alt_state &&
                    table.restore == d.restore)
            << std::hex << r.requested;
    }
    // The three drivers are different tables.
    EXPECT_NE(default_driver.poll_key, ibm_driver.poll_key);
    EXPECT_NE(ibm_driver.poll_key, pc98_driver.poll_key);
}

// Tab is the code that depends on the shift byte: 0x09 with bit 0 set becomes 0xFF0F. A prefixed
// pair becomes one code with 0xFF as its high byte, while the two bytes of a kanji stay two codes.
TEST_F(driver_test, pc98_translates_tab_with_shift_and_the_ff_prefix) {
    struct row {
        std::vector<std::uint8_t> bytes;
        std::uint8_t shift_byte; // 0000:053A
        std::vector<int> codes;
    } rows[] = {
        {{0x09}, 0x00, {0x09}},
        {{0x09}, 0x01, {0xFF0F}},             // SHIFT+TAB
        {{0x09}, 0x10, {0x09}},               // CTRL is not SHIFT
        {{0xFF, 0x3B}, 0, {keys::f1}},        // f1
        {{0xFF, 0x5D}, 1, {keys::shift_f10}}, // SHIFT+f10
        {{0xFF, 0x49}, 0, {keys::page_up}},   // ROLL UP
        {{0xFF, 0x4F}, 0, {keys::end}},       // HELP
        {{'a', 0x8A, 0xBF, 0x1B}, 0, {0x61, 0x8A, 0xBF, 0x1B}},
    };
    for (const row& r : rows) {
        pc.console_bytes.assign(r.bytes.begin(), r.bytes.end());
        pc.poke_byte(0, 0x53A, r.shift_byte);
        EXPECT_EQ(poll_all(pc98_driver), r.codes) << int(r.bytes[0]) << " " << int(r.shift_byte);
    }
    // 0x19 sets bits 0, 3 and 4 together. Shift must come out as exactly 1, but for Ctrl and Alt
    // any nonzero value will do.
    pc.poke_byte(0, 0x53A, 0x19);
    EXPECT_EQ(pc98_driver.shift_state(), 1);
    EXPECT_NE(pc98_driver.ctrl_state(), 0);
    EXPECT_NE(pc98_driver.alt_state(), 0);
    pc.poke_byte(0, 0x53A, 0x00);
    EXPECT_EQ(pc98_driver.ctrl_state() | pc98_driver.alt_state() | pc98_driver.shift_state(), 0);
}

TEST_F(driver_test, pc98_drops_a_lone_prefix_and_the_next_byte_comes_by_itself) {
    // The prefix must be forgotten once nothing follows it. If it were kept, the later 'x' (0x78)
    // would be joined to it and read as 0xFF78.
    pc.console_bytes = {0xFF};
    EXPECT_EQ(pc98_driver.poll_key(), no_key);
    pc.arrivals = {{{'x'}, {}}};
    EXPECT_EQ(pc98_driver.read_key(), 'x');
}

TEST_F(driver_test, ibm_takes_characters_through_dos_and_special_keys_from_the_bios) {
    pc.install_ibm_keyboard();
    // A zero character marks a special key, whose scan code goes into the low byte: 0x0F gives
    // 0xFF0F. The kanji lead byte 0x8A has scan code 0 but a nonzero character, so it counts as a
    // character.
    pc.bios_keys = {{0x00, 0x0F, 0x02}, {0x00, 0x2D, 0x08}, {'a', 0x1E, 0}, {0x8A, 0, 0}};
    EXPECT_EQ(poll_all(ibm_driver), (std::vector<int>{0xFF0F, 0xFF2D, 0x61, 0x8A}));
    int dos_reads = 0, bios_takes = 0;
    for (const auto& call : pc.calls) {
        // Each comparison adds 0 or 1. Two characters and two special keys must give two reads by
        // INT 21h function 07h and two by INT 16h function 00h.
        dos_reads += call.number == 0x21 && call.in.ah() == 0x07;
        bios_takes += call.number == 0x16 && call.in.ah() == 0x00;
    }
    EXPECT_EQ(dos_reads, 2);
    EXPECT_EQ(bios_takes, 2);
}

TEST_F(driver_test, ibm_shift_state_is_either_shift_key) {
    struct row {
        std::uint8_t flags; // 0040:0017
        int shift, ctrl, alt;
    } rows[] = {
        {0x00, 0, 0, 0}, {0x01, 1, 0, 0}, {0x02, 1, 0, 0}, {0x03, 1, 0, 0},
        {0x04, 0, 1, 0}, {0x08, 0, 0, 1}, {0x0E, 1, 1, 1}, {0x10, 0, 0, 0},
    };
    // Both shift bits together (0x03) still give 1, not 3. In 0x0E one shift bit, Ctrl and Alt are
    // all set, and 0x10 belongs to none of them.
    for (const row& r : rows) {
        pc.poke_byte(0x40, 0x17, r.flags);
        EXPECT_EQ(ibm_driver.shift_state(), r.shift) << int(r.flags);
        EXPECT_EQ(ibm_driver.ctrl_state() != 0, r.ctrl != 0) << int(r.flags);
        EXPECT_EQ(ibm_driver.alt_state() != 0, r.alt != 0) << int(r.flags);
    }
}

TEST_F(driver_test, ibm_flag_byte_shows_the_key_last_taken) {
    pc.install_ibm_keyboard();
    // Both entries are the same key and differ only in their flags, 0x02 and then 0x00. A caller
    // must therefore ask for the shift state before it reads the next key.
    pc.bios_keys = {{0x00, 0x48, 0x02}, {0x00, 0x48, 0x00}};
    EXPECT_EQ(ibm_driver.read_key(), static_cast<key_code>(keys::up));
    EXPECT_EQ(ibm_driver.shift_state(), 1);
    EXPECT_EQ(ibm_driver.read_key(), static_cast<key_code>(keys::up));
    EXPECT_EQ(ibm_driver.shift_state(), 0);
}

TEST_F(driver_test, default_passes_the_console_bytes_as_they_come) {
    // Both shift bits are set here, yet the default driver must report 0. It also leaves a special
    // key as two codes, 0x00 and then 0x48.
    pc.poke_byte(0x40, 0x17, 0x03);
    pc.bios_keys = {{0x00, 0x48, 0x02}, {'q', 0x10, 0}};
    EXPECT_EQ(poll_all(default_driver), (std::vector<int>{0x00, 0x48, 'q'}));
    EXPECT_EQ(default_driver.shift_state(), 0);
    EXPECT_EQ(default_driver.init(), 0);
    EXPECT_EQ(default_driver.restore(), 0);
}

TEST_F(driver_test, read_key_waits_past_empty_polls) {
    pc.install_ibm_keyboard();
    struct row {
        const machine_driver* d;
        trickling_pc::arrival arrival;
        std::vector<int> codes;
    } rows[] = {
        {&ibm_driver, {{}, {{0x00, 0x48, 0}}}, {keys::up}},
        {&default_driver, {{}, {{0x00, 0x48, 0}}}, {0x00, 0x48}},
        {&pc98_driver, {{0xFF, 0x48}, {}}, {keys::up}},
        {&pc98_driver, {{'k'}, {}}, {'k'}},
    };
    for (const row& r : rows) {
        pc.arrivals = {r.arrival};
        std::vector<int> codes;
        // Reads just as many codes as are expected, because nothing more arrives after them. For
        // the default driver the second code is already waiting from the same arrival.
        for (std::size_t i = 0; i < r.codes.size(); ++i)
            codes.push_back(static_cast<std::uint16_t>(r.d->read_key()));
        EXPECT_EQ(codes, r.codes);
        EXPECT_TRUE(pc.arrivals.empty());
    }
}

} // namespace

} // namespace zeb::test
