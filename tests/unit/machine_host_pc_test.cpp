/*
 * Runs the host machine from scripted terminal events and checks what programs read from it under
 * the different PCTYPE settings. An event goes from the scripted keyboard into host_pc, which
 * presents it in the way of the chosen machine, and the driver found by detection turns it into
 * key codes. The fixture's start builds that chain in order: host, installed machine, driver
 * table, init. Tests that start several machines call restore before the next start replaces the
 * host. Reply input is a second way out of the same queue, read through console_input.
 */
#include "machine/host_pc.h"

#include "machine/machine_driver.h"
#include "machine/machine_info.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace zeb::test {

namespace {

// Terminal key events handed out one at a time; none once they run out.
class scripted_keyboard : public keyboard {
  public:
    // Public so that a test can add events after start and see how many the host has taken so far.
    std::deque<key_event> events;
    key_event next_event(int) override {
        if (events.empty()) return {};
        key_event event = events.front();
        events.pop_front();
        return event;
    }
};

// Builds one event for a whole character, so a kanji is a single event of two bytes. The length of
// bytes is not checked here; callers pass one or two.
key_event text(const std::string& bytes, std::uint8_t modifiers = 0) {
    key_event event;
    event.type = key_event::kind::text;
    event.length = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        event.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
    event.modifiers = modifiers;
    return event;
}

// Builds an event for a key known by its scan code alone, with no character bytes, such as F1 or
// Alt+X.
key_event key(std::uint8_t scan_code, std::uint8_t modifiers = 0) {
    key_event event;
    event.type = key_event::kind::key;
    event.scan_code = scan_code;
    event.modifiers = modifiers;
    return event;
}

constexpr std::uint8_t shift = modifier::shift, ctrl = modifier::ctrl, alt = modifier::alt;
// One double-byte character: a single event that must come out as two codes, 0x8A and 0xBF.
const std::string kanji = "\x8a\xbf";

class host_pc_test : public ::testing::Test {
  protected:
    void SetUp() override { reset_machine_layer(); }
    void TearDown() override {
        // The host must no longer be the installed machine when the fixture's members are
        // destroyed after this.
        install_machine(nullptr);
        reset_machine_layer();
    }

    // A host machine whose PCTYPE is pctype (nullptr: unset), installed, with
    // its driver installed by detection and initialised.
    void start(const char* pctype) {
        // A std::string cannot be made from a null pointer, so set records separately whether the
        // variable exists. The lambda captures both by value because it is still needed after
        // start has returned.
        std::string value = pctype ? pctype : "";
        bool set = pctype != nullptr;
        host = std::make_unique<host_pc>(keys, [value, set](const char* name) -> const char* {
            return set && std::string(name) == "PCTYPE" ? value.c_str() : nullptr;
        });
        // Detection looks at the installed machine, so the host has to be in place before the
        // driver is chosen. The 0 requests no particular type and leaves the choice to detection.
        install_machine(host.get());
        install_machine_driver(table, 0);
        table.init();
    }

    // Declared before host, which reads from it, so that it is destroyed after host.
    scripted_keyboard keys;
    std::unique_ptr<host_pc> host;
    machine_driver table = {};
};

// The name must match as written: PC98 selects type 0x98, while PC-98 with a hyphen gives the same
// result as an unset variable.
TEST_F(host_pc_test, detection_on_the_host_finds_the_machine_pctype_names) {
    struct row {
        const char* pctype;
        std::uint16_t type;
        const machine_driver* driver;
    } rows[] = {
        {nullptr, 'V', &ibm_driver},     {"PC-98", 'V', &ibm_driver},
        {"DOSV", 'V', &ibm_driver},      {"AX", 'A', &ibm_driver},
        {"J3100", 'J', &ibm_driver},     {"IBMPC", 'e', &ibm_driver},
        {"PC98", 0x98, &pc98_driver},    {"TOWNS", 0xD4, &default_driver},
        {"MSDOS", 'M', &default_driver}, {"PCDOS", 'm', &default_driver},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.pctype ? r.pctype : "unset");
        start(r.pctype);
        EXPECT_EQ(detected_machine.type, r.type);
        EXPECT_EQ(table.poll_key, r.driver->poll_key);
        EXPECT_EQ(detected_machine.columns, 80);
        table.restore();
    }
}

TEST_F(host_pc_test, terminal_keys_arrive_as_the_key_codes_of_the_machine) {
    std::vector<key_event> typed = {key(scan::f10, shift), key(scan::down, shift),
                                    key(scan::f1),         key(scan::tab, shift),
                                    text(kanji),           key(scan::up)};
    // The key codes, each with the shift state read right after it.
    using codes = std::vector<std::pair<int, int>>;
    // Six events give seven codes, since the kanji takes two. Shift changes the code of F10 and
    // Tab, but for Down it shows only in the shift state.
    codes special_keys = {{keys::shift_f10, 1}, {keys::down, 1}, {keys::f1, 0},
                          {0xFF0F, 1},          {0x8A, 0},       {0xBF, 0},
                          {keys::up, 0}};
    // Without a special-key code each such key takes two reads, 0x00 and then its scan code: five
    // keys and a kanji make twelve codes. The shift state stays 0 throughout.
    codes dos_console = {{0x00, 0}, {0x5D, 0}, {0x00, 0}, {0x50, 0}, {0x00, 0}, {0x3B, 0},
                         {0x00, 0}, {0x0F, 0}, {0x8A, 0}, {0xBF, 0}, {0x00, 0}, {0x48, 0}};
    struct row {
        const char* pctype;
        codes expected;
    } rows[] = {{nullptr, special_keys}, {"PC98", special_keys}, {"MSDOS", dos_console}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.pctype ? r.pctype : "unset");
        // The events are queued before start, so the count after the first read also shows that
        // detection and init take no keys.
        keys.events.assign(typed.begin(), typed.end());
        start(r.pctype);
        codes got;
        for (std::size_t i = 0; i < r.expected.size(); ++i) {
            int code = static_cast<std::uint16_t>(table.read_key());
            // The state has to be read here, before the next read_key, because it belongs to the
            // key just delivered.
            got.push_back({code, table.shift_state()});
            // Only the key being delivered is ever taken from the terminal.
            if (i == 0) {
                // Five of the six events must remain. This holds on the MS-DOS machine too, where
                // the first key's second byte is still to be read.
                EXPECT_EQ(keys.events.size(), typed.size() - 1);
            }
        }
        EXPECT_EQ(got, r.expected);
        EXPECT_EQ(table.poll_key(), no_key);
        table.restore();
    }
}

// The modifier can select another scan code: F1 is 0x3B alone, 0x5E with Ctrl and 0x68 with Alt.
// The driver puts 0xFF above it, while text such as Enter keeps its plain byte.
TEST_F(host_pc_test, keys_an_ibm_bios_reports_with_their_own_scan_codes) {
    struct row {
        key_event event;
        int code;
    } rows[] = {
        {key(scan::f1, ctrl), 0xFF5E},
        {key(scan::f1, alt), 0xFF68},
        {key(scan::home, ctrl), keys::ctrl_home},
        {key(scan::f11), 0xFF85},
        {key(scan::f12), 0xFF86},
        {key(scan::f11, shift), 0xFF87},
        {key(scan::f12, shift), 0xFF88},
        {key(scan::f11, ctrl), 0xFF89},
        {key(scan::f12, ctrl), 0xFF8A},
        {key(0x2D, alt), 0xFF2D}, // Alt+X
        {key(scan::page_down, ctrl), 0xFF76},
        {text("\r"), 0x0D},
        {text("\x1b"), 0x1B},
    };
    start(nullptr);
    for (const row& r : rows) {
        keys.events = {r.event};
        EXPECT_EQ(static_cast<std::uint16_t>(table.read_key()), r.code) << std::hex << r.code;
    }
    // The last row of the loop was a key without modifiers, so Alt+X is read again to make its
    // state the current one.
    keys.events = {key(0x2D, alt)};
    table.read_key();
    EXPECT_NE(table.alt_state(), 0);
    EXPECT_EQ(table.ctrl_state(), 0);
}

TEST_F(host_pc_test, pc98_keys_send_what_is_defined_for_them_now) {
    start("PC98");
    struct row {
        key_event event;
        int code;
    } rows[] = {
        {key(scan::page_up), keys::page_up},
        {key(scan::page_down), keys::page_down},
        {key(scan::end), keys::end},
        {key(scan::home), keys::home},
        {key(scan::home, shift), keys::ctrl_home},
        {key(scan::home, ctrl), keys::ctrl_home},
        {key(scan::insert), keys::insert},
        {key(scan::del), keys::del},
        {key(scan::left), keys::left},
        {key(scan::right), keys::right},
        {key(scan::f11), 0xFF85},
        {key(scan::f12, shift), 0xFF88},
        {key(scan::f1, ctrl), 0xFF5E},
        {key(scan::f12, ctrl), 0xFF8A},
        {text("\t"), 0x09},
    };
    for (const row& r : rows) {
        keys.events = {r.event};
        EXPECT_EQ(static_cast<std::uint16_t>(table.read_key()), r.code) << std::hex << r.code;
    }
    // Keys a PC-98 has none for are dropped.
    keys.events = {key(0x2D, alt), key(scan::f1, alt), text("z")};
    // One call has to pass over both dropped events and return the character behind them, not
    // report that nothing is there.
    EXPECT_EQ(table.read_key(), 'z');

    // Once the user's definitions are back, F1 sends what the user defined.
    table.restore();
    // A single F1 event must supply both bytes read below, ESC and 'S'. With the driver's
    // definitions in force, as in the next test, reply input gets special_key + scan::f1 instead.
    keys.events = {key(scan::f1)};
    char_source& input = host->console_input();
    EXPECT_EQ(input.next_char(), 0x1B);
    EXPECT_EQ(input.next_char(), 'S');
}

TEST_F(host_pc_test, reply_input_reads_the_same_queue_with_special_keys_by_scan_code) {
    // The cast gives the list one element type, since a bare nullptr beside string literals could
    // not be deduced.
    for (const char* pctype : {static_cast<const char*>(nullptr), "PC98", "MSDOS"}) {
        SCOPED_TRACE(pctype ? pctype : "unset");
        keys.events = {text("a"), key(scan::f1), text(kanji), key(scan::up, shift),
                       text("b"), text("\r")};
        start(pctype);
        // The first key goes through the driver and the rest through reply input, which must carry
        // on exactly where the driver stopped.
        EXPECT_EQ(table.read_key(), 'a');
        char_source& input = host->console_input();
        std::vector<int> got;
        for (int i = 0; i < 6; ++i) got.push_back(input.next_char());
        // The five events left give six values. Shift+Up comes out as plain Up, and a special key
        // is one value even on the MS-DOS machine, where the driver would need two reads.
        std::vector<int> expected = {char_source::special_key + scan::f1, 0x8A, 0xBF,
                                     char_source::special_key + scan::up, 'b',  '\r'};
        EXPECT_EQ(got, expected);
        table.restore();
    }
}

} // namespace

} // namespace zeb::test
