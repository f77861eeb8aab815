// The pause after a message: the user acknowledges it with a reply line,
// which is read and ignored. The lowest layer that waits for the user;
// below it, nothing waits.
#pragma once

namespace zeb {

// Read a reply line into settings.reply_buffer and ignore it (the answer to
// "ok?"). Returns read_reply's verdict: an ending ends the pause as Enter
// does.
int wait_for_reply();

} // namespace zeb
