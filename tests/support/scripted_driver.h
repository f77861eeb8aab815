// A machine driver that plays back a list of key codes with their shift
// state, for tests of the key loop and the commands. When the keys run out it
// sends Shift-F10, which ends the editor.
#pragma once

#include "machine/machine_driver.h"
#include "platform/keyboard.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace zeb::test {

struct scripted_key {
    std::uint16_t code;
    bool shift = false;
};

void install_scripted_driver(const std::vector<scripted_key>& keys);
// Key codes of a text typed in CP932, byte by byte.
std::vector<scripted_key> typed(const char* cp932);
int scripted_restores();

// Counts the bells the editor rings; gives no keys (the driver does).
class bell_counter : public keyboard {
  public:
    key_event next_event(int) override { return {}; }
    void ring_bell() override { ++bells; }
    int bells = 0;
};

} // namespace zeb::test
