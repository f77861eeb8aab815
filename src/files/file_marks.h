// What the editor remembers of the files it read and wrote, so that a write
// that would lose text is asked about first: the state each name had when it
// was last read or written, and the files of which the editor holds only a
// part (or nothing, because they could not be read).
#pragma once

#include "platform/dos_file.h"

namespace zeb {

// A file of which the text holds only a part: the read stopped (the line
// limit, the reading reserve), the file could not be read, or text follows
// the Ctrl-Z that ends it. Known by its device and inode, whatever name it
// is reached by.
struct partial_file {
    file_identity file;
    int lines_read = 0;        // 0 for a file that could not be read at all
    long long bytes_left = 0;  // bytes of it that are not in the editor
    bool after_ctrl_z = false; // they follow the Ctrl-Z that ended the text
};

// The state name had when it was read or written last (exists false: there
// was no file).
void remember_state(const char* name, const file_identity& state);
// The state remembered for name, or nullptr when it was never read or
// written.
const file_identity* remembered_state(const char* name);

// Mark a file as held only in part; a later mark of the same file replaces
// an earlier one.
void mark_partial(const partial_file& mark);
// The mark of the file, or nullptr.
const partial_file* find_partial(const file_identity& file);
void forget_partial(const file_identity& file);

// Forget everything (a fresh editor).
void forget_all_files();

} // namespace zeb
