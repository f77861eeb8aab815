// The start-up notice of emergency files left by an earlier run.
#include "files/emergency_notice.h"

#include "files/file_messages.h"
#include "platform/dos_directory.h"
#include "screen/no_memory.h"

#include <cstring>
#include <string>

namespace zeb {

namespace {

// True for base ".save" itself and for base ".save." followed by a number
// without leading zeros: the names an emergency save gives.
bool is_emergency_name(const std::string& name, const std::string& base) {
    if (name.compare(0, base.size(), base) != 0) return false;
    const std::string rest = name.substr(base.size());
    if (rest.empty()) return true;
    if (rest.size() < 2 || rest[0] != '.' || rest[1] == '0') return false;
    return rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

} // namespace

int tell_of_emergency_files(const char* file_name) {
    if (file_name[0] == '\0') return 0;
    // One look at the directory finds them all, also when an earlier one
    // was removed and later ones are still there.
    const std::string base = std::string(file_name) + ".save";
    std::string first;
    int found = 0;
    for (const std::string& name : dos_names_beginning(base.c_str())) {
        if (!is_emergency_name(name, base)) continue;
        // The first is the one an emergency save takes first.
        if (found++ == 0 || name.size() < first.size() ||
            (name.size() == first.size() && name < first))
            first = name;
    }
    if (found == 0) return 0;
    const std::string tail = found == 1 ? std::string(" holds text saved when zeb was cut off")
                                        : " and " + std::to_string(found - 1) +
                                              " more hold text saved when zeb was cut off";
    begin_row();
    show_message(name_that_fits(first.c_str(), static_cast<int>(tail.size())) + tail);
    begin_row();
    show_message(found == 1
                     ? "it is left as it is; open it with zeb to get its text back !! ok? "
                     : "they are left as they are; open one with zeb to get its text back !! ok? ");
    wait_for_reply();
    return found;
}

} // namespace zeb
