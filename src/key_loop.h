// The editor's only main loop: one key at a time, mapped to a motion, an
// edit, a command or a macro, with the screen brought up to date after it.
#pragma once

namespace zeb {

// Repaint, then handle keys until a pass ends. 0: enter again (the next pass
// repaints everything); 1: end the editor.
int key_loop();

} // namespace zeb
