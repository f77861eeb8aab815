// At start-up, a word about emergency files that an earlier run left: text
// that would otherwise sit forgotten beside the file, in the working
// directory or in $HOME.
#pragma once

namespace zeb {

// When emergency files exist (the names an emergency save takes: NAME.save
// or NAME.save.N beside the file name, and zeb.save or zeb.save.N in the
// working directory and in $HOME, where the text of a file without a name
// or without a place beside it went), say so on standard output: a line for
// each place, naming the first file there and how many there are, and for
// zeb.save the file its text came from; then wait for a reply line.
// Nothing is read from them, and nothing is removed. Returns the number
// found.
int tell_of_emergency_files(const char* file_name);

} // namespace zeb
