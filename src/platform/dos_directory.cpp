// Directory listings for the few places that look for a family of names.
#include "platform/dos_directory.h"

#include "platform/file_names.h"

#include <dirent.h>

#include <cstring>
#include <memory>

namespace zeb {

std::vector<std::string> dos_names_beginning(const char* prefix) {
    std::vector<std::string> names;
    std::string local;
    // A NUL inside the name would end it early for opendir and strncmp, so such a prefix finds
    // nothing.
    if (!name_to_disk(prefix, local) || local.find('\0') != std::string::npos) return names;
    const std::size_t slash = local.rfind('/');
    // "DATA/ZB" splits into "DATA/" and "ZB"; the kept slash lets an entry's name be appended
    // directly.
    const std::string directory = slash == std::string::npos ? "" : local.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? local : local.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(
        ::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        // After a prefix ending in '/', start is empty and zero bytes compare equal: every entry
        // matches, "." and ".." too.
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) != 0) continue;
        names.push_back(name_from_disk(directory + entry->d_name));
    }
    return names;
}

} // namespace zeb
