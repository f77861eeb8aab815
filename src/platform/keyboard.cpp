// The installed keyboard.
#include "platform/keyboard.h"

namespace zeb {

namespace {
keyboard* installed = nullptr;
unsigned other_forms = 0; // characters delivered typed in another form
} // namespace

keyboard& the_keyboard() {
    return *installed;
}
void install_keyboard(keyboard* k) {
    installed = k;
}
void ring_bell() {
    if (installed) installed->ring_bell();
}

void count_delivered(const key_event& event) {
    if (event.type == key_event::kind::text && event.other_form) ++other_forms;
}
unsigned other_form_keys_delivered() {
    return other_forms;
}

} // namespace zeb
