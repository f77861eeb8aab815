// A machine driver that plays back a list of key codes with their shift
// state, for tests of the key loop and the commands. When the keys run out it
// sends Shift-F10, which ends the editor.
#pragma once

#include "machine/machine_driver.h"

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

} // namespace zeb::test
