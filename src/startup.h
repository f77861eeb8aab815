// The program's entry and exit: start-up in its fixed order, the key loop
// entered again and again, and the ways the editor ends.
#pragma once

namespace zeb {

// Restore the machine driver and end the process with status 0. The screen
// is not cleared.
[[noreturn]] void exit_editor();

// Start-up, the key loop and the orderly end. argv[1], if any, is the file.
// Returns the exit status of the orderly end.
int run_editor(int argc, char** argv);

} // namespace zeb
