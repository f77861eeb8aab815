// Reading a DOS text file into the line store, below the current line: CR
// dropped, Ctrl-Z ends the file, TAB becomes four spaces, long lines are
// split without cutting a double-byte character, and the line limit and the
// reading reserve of free memory are kept.
#pragma once

#include "buffer/line_store.h"

namespace zeb {

constexpr int name_buffer_size = 64;             // a name typed at the prompt
constexpr int piece_length = max_line_bytes + 1; // bytes of one piece at most
constexpr int tab_width = 4;                     // spaces for one TAB
constexpr int expansion_size = piece_length * tab_width + 1;
constexpr unsigned char nul_stand_in = 0x7F; // what a NUL byte of a file becomes

// Expand a piece (NUL-terminated, at most 79 bytes, ending after its LF if it
// has one) into text, a record's 80-byte field: each TAB becomes four spaces
// and the line ends in one LF; text[79] is not touched. What does not fit
// into 78 bytes (77 when the 78th would begin a double-byte character) goes
// to rest, NUL-terminated (size expansion_size), for the next stored lines;
// rest is empty when everything fitted.
void expand_tabs(const char* piece, char* text, char* rest);

// What read_file returns when the user said no to the question about the
// file's bytes (another encoding, lines that end in CR alone): nothing of
// the file was read.
constexpr int read_refused = 1;

// Read the file name (an empty name: ask for one, for this read only; the
// editor's file_name is never changed) and link its lines below the current
// line. The first read of a run makes line 0 current; later reads leave the
// position alone. An empty store gets one empty line; when no record can be
// had for it, the editor ends. Does not repaint. Returns 0, or read_refused.
//
// A missing file says "file name not found !"; one that exists but cannot
// be read (a directory, a FIFO, no permission) says its name and the
// system's reason. Either waits for a reply. The state of the file read is
// remembered, and a file read only in part (the line limit, the reading
// reserve, text after the Ctrl-Z that ends it) or not at all is marked, for
// the question before a write.
//
// A file whose bytes look like another encoding than Shift-JIS (UTF-8,
// EUC-JP, ISO-2022-JP), or whose lines end in CR alone, is said so, told from
// the bytes as they are on disk in the same pass that reads them, and the
// user is asked: Enter or y keeps the text read, n or ESC reads nothing.
// Every message that waits for a reply shows its question whole.
int read_file(const char* name);

} // namespace zeb
