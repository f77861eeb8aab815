// Writing the line store to a DOS text file, keeping the old file under a
// backup name. The text goes to a temporary file that takes the file's name
// only once it is wholly on disk, so a failure never costs the old file.
#pragma once

namespace zeb {

constexpr int write_path_size = 64;                     // the name written, 63 bytes at most
constexpr int backup_name_size = write_path_size + 4;   // the name plus ".bak"
constexpr int output_line_size = 90;                    // one line in its written form
constexpr char fallback_backup_name[] = "ZEB_EDIT.BAK"; // in the current directory

// The TV form of a stored line text into out (output_line_size bytes): the
// bytes before its LF (or NUL) made odd in number, then LF and NUL.
//
//   odd length        "abc\n"   ->  "abc\n"
//   even, last ' '    "abc \n"  ->  "abc\n"    one trailing space removed
//   even, last other  "ab\n"    ->  "ab \n"    one space added
//   empty             "\n"      ->  " \n"
void tv_line(const char* text, char* out);

// Write every line of the store to name, as stored (write_mode 1) or in TV
// form (write_mode 0), each line ending in CR LF and nothing after the last.
// name "!..." means file_name; an empty name asks for one at window row 1
// (a reply "!..." again means file_name). A symbolic link is written
// through: its target is the file written, and its backups lie beside it.
// Only a regular file the user may write is written. The old file is kept
// as NAME.bak, else as ZEB_EDIT.BAK, made before the question below and
// made again when the file changed while it was asked; neither ever
// replaces an existing file. Before anything is written, one question is
// asked when the write would lose text: the file is held only in part (or
// could not be read), it has changed on disk since it was read or written,
// or no backup can be made (a write in place then names its risk); anything
// but a yes writes nothing. On any failure the old file stays as it was
// (or, written in place and not put back, the message says where its old
// text is), the error is shown on the error output and a reply line is
// waited for. Returns 0 when the text was written, and leaves a note of
// what was written for the next key (leave_note), -1 otherwise. Changes
// neither the store, nor the edit position, nor file_name; does not
// repaint.
int write_file(const char* name);

} // namespace zeb
