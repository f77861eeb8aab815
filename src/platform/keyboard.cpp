// The installed keyboard.
#include "platform/keyboard.h"

namespace zeb {

namespace {
keyboard* installed = nullptr;
}

keyboard& the_keyboard() {
    return *installed;
}
void install_keyboard(keyboard* k) {
    installed = k;
}
void ring_bell() {
    if (installed) installed->ring_bell();
}

} // namespace zeb
