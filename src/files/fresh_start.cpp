// The one fresh start of the editor's state.
#include "files/fresh_start.h"

#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "files/file_marks.h"
#include "platform/line_input.h"
#include "settings/editor_settings.h"

#include <cstring>

namespace zeb {

// Resets the shared state in place, settings first, because the start values written after
// reset_settings would otherwise be lost.
int start_fresh() {
    reset_settings();
    std::strcpy(settings.mode_word, "NOVI");
    settings.max_lines = default_max_lines;
    std::strcpy(settings.key_file_name, default_key_file_name);
    store = {};
    edit = {-1, nullptr, 0, -1, 1, 0};
    // Held until the end, so that the rings, reply history and file marks are reset even on
    // no_memory.
    const int verdict = init_line_store();
    empty_rings();
    reset_reply_history();
    forget_all_files();
    return verdict;
}

} // namespace zeb
