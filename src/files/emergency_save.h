// Keeping the text when the editor has to end without its user: SIGHUP,
// SIGTERM, SIGQUIT, or a terminal that went away.
#pragma once

#include <string>

namespace zeb {

// NAME.save, then NAME.save.1 up to NAME.save.<emergency_save_tries - 1>.
constexpr int emergency_save_tries = 1000;

// Write every line of the store as stored (a DOS text file: CR LF line
// ends, nothing else converted) to a new file: NAME.save beside the file being edited, or the
// first of NAME.save.1, NAME.save.2 ... that does not exist yet. A text
// without a name, or one that can get no file beside it (a directory that
// cannot be written, a full disk, a name with no form in the locale), goes
// to zeb.save in the working directory, and failing that in $HOME. The file
// is created exclusively with mode 0600: an existing file is never touched.
// True with saved_path, in the locale's charset, on success; false when no
// file could be written (a file begun is removed again).
bool emergency_save(std::string& saved_path);

// The editor's answer to SIGHUP, SIGTERM, SIGQUIT and a terminal gone: the
// text is saved as above when it was changed since it was read or written,
// the terminal is given back, the error output tells where the text went
// (the path with stand-ins for the bytes that could act on the terminal),
// and the process ends with status 128 + signal_number.
[[noreturn]] void save_and_end(int signal_number);

} // namespace zeb
