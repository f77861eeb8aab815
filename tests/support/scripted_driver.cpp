/*
 * Feeds queued keys to the editor through the driver's function table. Each poll removes one key
 * and keeps its shift state, which the shift query reports until the next key. Installing a script
 * resets all of this state.
 */
#include "scripted_driver.h"

namespace zeb::test {

namespace {
std::deque<scripted_key> queue;
bool shift_down = false;
int restores = 0;

std::int16_t no_op() {
    return 0;
}
std::int16_t poll() {
    // The shift state stays as the last key left it.
    if (queue.empty()) return static_cast<std::int16_t>(keys::shift_f10);
    scripted_key key = queue.front();
    queue.pop_front();
    shift_down = key.shift;
    return static_cast<std::int16_t>(key.code);
}
std::int16_t shift() {
    return shift_down ? 1 : 0;
}
std::int16_t restore() {
    ++restores;
    return 0;
}
} // namespace

void install_scripted_driver(const std::vector<scripted_key>& keys) {
    queue.assign(keys.begin(), keys.end());
    shift_down = false;
    restores = 0;
    // Both key slots use poll, so a call through either consumes a key.
    driver = {no_op, poll, poll, shift, no_op, no_op, restore};
    restore_driver_at_process_end(); // as start-up does
}

std::vector<scripted_key> typed(const char* cp932) {
    std::vector<scripted_key> keys;
    for (const char* p = cp932; *p; ++p) keys.push_back({static_cast<unsigned char>(*p)});
    return keys;
}

int scripted_restores() {
    return restores;
}

} // namespace zeb::test
