// Function-key macros: the key file's section for F3..F10, run line by line.
#pragma once

#include <cstdint>

namespace zeb {

// Run macro n (3..10) from the key file, read anew. 1 when no key file could
// be opened, else 0.
int run_key_macro(std::int16_t n);

// Split line in place into tokens at runs of spaces and semicolons; table
// receives at most 63 tokens and then a nullptr end mark (64 entries).
void split_tokens(char* line, char** table);

} // namespace zeb
