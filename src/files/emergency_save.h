// Keeping the text when the editor has to end without its user: an ending
// signal, a terminal that went away, a fault of the program's own.
#pragma once

namespace zeb {

// NAME.save, then NAME.save.1 up to NAME.save.<emergency_save_tries - 1>.
constexpr int emergency_save_tries = 1000;

// Work out where an emergency save goes, at start-up once file_name is set
// (and again whenever it changes): NAME.save beside the file being edited,
// then zeb.save in the working directory, then in $HOME, each as its name
// on disk, so that the save itself converts and allocates nothing. Makes
// the save, with its message, the crash step of the signals.
void prepare_emergency_save();

// Write every line of the store as stored (a DOS text file: CR LF line
// ends, nothing else converted) to a new file: NAME.save beside the file
// being edited, or the first of NAME.save.1, NAME.save.2 ... that does not
// exist yet. A text without a name, or one that can get no file beside it
// (a directory that cannot be written, a full disk, a name with no form in
// the locale), goes to zeb.save in the working directory, and failing that
// in $HOME; such a file notes the file its text came from. The file is
// created exclusively with mode 0600 under a temporary name, and takes its
// name only when it is whole (dos_save_emergency): an existing file is
// never touched, and a save cut off is never taken for a whole one.
// Allocates no memory and makes async-signal-safe calls only. The path
// written, in the locale's charset, or nullptr (errno set) when no file
// could be written.
const char* emergency_save();

// The editor's answer to an ending signal and a terminal gone: the text is
// saved as above when it was changed since it was read or written, the
// terminal is given back without waiting for it, the error output tells
// where the text went (the path with stand-ins for the bytes that could
// act on the terminal), and the process ends with status 128 +
// signal_number.
[[noreturn]] void save_and_end(int signal_number);

} // namespace zeb
