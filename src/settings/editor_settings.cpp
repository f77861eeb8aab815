// The one record of editor-wide settings.
#include "settings/editor_settings.h"

#include <cstring>

namespace zeb {

editor_settings settings;

void reset_settings() {
    std::memset(&settings, 0, sizeof settings);
}

} // namespace zeb
