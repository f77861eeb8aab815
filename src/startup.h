// The program's entry and exit: start-up in its fixed order (the fresh
// start, the environment, the machine), the key loop entered again and again,
// and the orderly end. Every end goes through end_process, whose steps give
// the machine driver and then the terminal back.
#pragma once

namespace zeb {

// Read ZEBLEN into max_lines (as "%d" reads it: unset gives 10000, a text
// that does not begin with a number gives 0) and ZEBFKEY into key_file_name
// (unset: "ZEB.KEY"; cut to 127 bytes). Returns 0.
int read_environment();

// The exit status when the user says no to the question about the file's
// bytes at start-up (another encoding, lines that end in CR alone): the file
// was not opened, and nothing was written.
constexpr int exit_file_refused = 3;

// Start-up, the key loop and the orderly end. argv[1], if any, is the file.
// Returns the exit status of the orderly end.
int run_editor(int argc, char** argv);

} // namespace zeb
