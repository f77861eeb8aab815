// Start-up in its fixed order, the key loop, and the ways the editor ends.
#include "startup.h"

#include "platform/process.h"

namespace zeb {

void exit_editor() {
    end_process(0);
}

int run_editor(int, char**) {
    return 0;
}

} // namespace zeb
