// Ending the process, with the hooks that give the terminal back first.
#include "platform/process.h"

#include <cstdlib>

namespace zeb {

namespace {
void default_exit(int status) {
    run_process_end_hooks();
    std::_Exit(status);
}
exit_handler current_handler = default_exit;
void (*hooks[4])() = {};
int hook_count = 0;
} // namespace

void set_exit_handler(exit_handler handler) {
    current_handler = handler ? handler : default_exit;
}

void end_process(int status) {
    current_handler(status);
    std::_Exit(status); // a handler must not return; never fall through
}

void at_process_end(void (*hook)()) {
    for (int i = 0; i < hook_count; ++i)
        if (hooks[i] == hook) return;
    if (hook_count < 4) hooks[hook_count++] = hook;
}

void run_process_end_hooks() {
    while (hook_count > 0) hooks[--hook_count]();
}

} // namespace zeb
