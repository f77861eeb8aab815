// File names are bytes. The editor holds a name in CP932, as it shows and
// types it; every byte of the name on disk that has no such form is held as
// the four characters "\xNN", so that the name can be shown, typed and used
// again under exactly the bytes it has on disk.
#pragma once

#include <string>
#include <string_view>

namespace zeb {

// The editor's form of a name on disk (in the locale's charset as a rule).
// A character that converts to one CP932 character and back to itself is
// held as that character; a control byte (C0 or DEL), a byte of no such
// character (not valid in the locale, or with no exact CP932 form), and a
// backslash that "xNN" follows are held as "\xNN". Never fails.
//
//   "notes.txt"                    ->  "notes.txt"
//   "a\nb.txt"                     ->  "a\x0Ab.txt"
//   "\x83\x65\x83\x58.txt" (UTF-8) ->  "\x83\x65\x83\x58.txt" (as text)
std::string name_from_disk(std::string_view on_disk);

// The name on disk of a name in the editor's form: each "\xNN" (hex digits
// of either case) is the byte NN, and the text between them is converted
// from CP932 to the locale's charset. False when a part of that text does
// not convert back to exactly itself (it would name another file); out then
// holds what could be converted.
bool name_to_disk(std::string_view name, std::string& out);

// A name on disk as a path from the root: a relative one with the working
// directory before it. As it is when the working directory is not known.
std::string absolute_name(const std::string& on_disk);

} // namespace zeb
