// Looking into a directory for names that begin alike, without a look-up
// per name.
#pragma once

#include <string>
#include <vector>

namespace zeb {

// The entries of the directory of prefix (its part up to the last '/', the
// working directory when it has none) whose names begin with the rest of
// prefix, each given as that directory part followed by the entry's name,
// in CP932 (prefix is CP932 too). Entries whose names have no CP932 form
// that converts back to the same bytes are left out. Empty when the
// directory cannot be read. Order as the directory gives them.
std::vector<std::string> dos_names_beginning(const char* prefix);

} // namespace zeb
