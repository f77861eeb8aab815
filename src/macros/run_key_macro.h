// Function-key macros: the key file's section for F3..F10, run line by line.
#pragma once

#include <cstdint>

namespace zeb {

// Run macro n (3..10) from the key file, read anew: the key file name, else
// the root's "/zeb.key". 1 when neither could be opened (after a message and
// a wait for Return), else 0. A line the buffers cannot hold (over 126 bytes,
// over 63 words, or a command over 127 bytes once the file name is in) is
// not run: a message, a wait for Return, and the macro stops there.
int run_key_macro(std::int16_t n);

// Split line in place into tokens at runs of spaces and semicolons (both
// alike); separators before the first token are skipped, and separators at
// the end give one empty last token. table (64 entries) receives the tokens
// and a nullptr end mark. Returns the number of tokens, or -1 when the line
// holds more than 63 (table then holds the first 63).
int split_tokens(char* line, char** table);

} // namespace zeb
