// The pause after a message.
#include "files/pause.h"

#include "platform/line_input.h"
#include "settings/editor_settings.h"

namespace zeb {

int wait_for_reply() {
    return read_reply(settings.reply_buffer, sizeof settings.reply_buffer);
}

} // namespace zeb
