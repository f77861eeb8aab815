// Ending the process. Every way out of the editor goes through end_process,
// which gives the terminal back before the process ends.
#pragma once

namespace zeb {

[[noreturn]] void end_process(int status);

// What end_process does. The program's handler restores the terminal and
// exits; tests install one that throws process_ended, so that a test can
// watch the editor end. A handler must not return.
using exit_handler = void (*)(int status);
void set_exit_handler(exit_handler handler);

struct process_ended {
    int status;
};

// Run before the process ends (driver and terminal restore), the last added
// first. At most a few are kept; a hook already waiting is not added again.
void at_process_end(void (*hook)());
void run_process_end_hooks();

} // namespace zeb
