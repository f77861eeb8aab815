// At start-up, a word about emergency files that an earlier run left: text
// that would otherwise sit forgotten beside the file.
#pragma once

namespace zeb {

// When NAME.save or any NAME.save.N (the names an emergency save takes) exists
// beside the file name, say so on standard output, naming the first of them
// and how many there are, and wait for a reply line. Nothing is read from
// them, and nothing is removed. Returns the number found; an empty name
// finds none.
int tell_of_emergency_files(const char* file_name);

} // namespace zeb
