// The start-up notice of emergency files left by an earlier run.
#include "files/emergency_notice.h"

#include "files/file_messages.h"
#include "files/pause.h"
#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/dos_writer.h"
#include "platform/file_names.h"

#include <cstdlib>
#include <string>
#include <vector>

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

// The emergency files of one place: base is "NAME" for NAME.save and its
// numbered names.
struct found_files {
    std::string first; // the one an emergency save takes first
    int count = 0;
};

found_files emergency_files_of(const std::string& base) {
    // One look at the directory finds them all, also when an earlier one
    // was removed and later ones are still there.
    const std::string prefix = base + ".save";
    found_files found;
    for (const std::string& name : dos_names_beginning(prefix.c_str())) {
        if (!is_emergency_name(name, prefix)) continue;
        if (found.count++ == 0 || name.size() < found.first.size() ||
            (name.size() == found.first.size() && name < found.first))
            found.first = name;
    }
    return found;
}

// The directory of a place and the last part of its name: two bases that
// agree in both are one place.
struct place_key {
    file_identity directory;
    std::string last;
    bool operator==(const place_key& other) const {
        return directory.same_file(other.directory) && last == other.last;
    }
};

place_key key_of(const std::string& base) {
    const std::size_t slash = base.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : base.substr(0, slash + 1);
    return {dos_identity(directory.c_str()),
            slash == std::string::npos ? base : base.substr(slash + 1)};
}

// Where the text of an emergency file away from its file came from, as its
// note says: the file's name, "" for a text without a name; false when it
// has no note.
bool origin_of(const std::string& name, std::string& origin) {
    std::string on_disk;
    if (!dos_emergency_origin(name.c_str(), on_disk)) return false;
    origin = name_from_disk(on_disk);
    return true;
}

// One row of the notice: the first file of a place, how many more, and
// for a file away from its file, whose text it holds.
void tell_of(const found_files& found, bool notes_origin) {
    const std::string holds = found.count == 1
                                  ? std::string(" holds text saved when zeb was cut off")
                                  : " and " + std::to_string(found.count - 1) +
                                        " more hold text saved when zeb was cut off";
    std::string whose, origin;
    if (notes_origin && origin_of(found.first, origin)) {
        const char* which = found.count == 1 ? "; it" : "; the first";
        // The message breaks at its spaces: the name may take a row.
        const std::string came_from = std::string(which) + " came from ";
        whose = origin.empty() ? std::string(which) + " had no name"
                               : came_from + name_that_fits(origin.c_str(),
                                                            static_cast<int>(came_from.size()));
    }
    // The name and what it holds on one row as a rule; whose text, after.
    begin_row();
    show_message(name_that_fits(found.first.c_str(), static_cast<int>(holds.size())) + holds +
                 whose);
}

} // namespace

int tell_of_emergency_files(const char* file_name) {
    struct place {
        std::string base;
        bool notes_origin; // where saves of texts from elsewhere go
    };
    std::vector<place> places;
    if (file_name[0] != '\0') places.push_back({file_name, false});
    places.push_back({"zeb", true});
    const char* home = std::getenv("HOME");
    if (home && *home) places.push_back({name_from_disk(home) + "/zeb", true});

    std::vector<place_key> looked_at;
    int total = 0;
    for (const place& p : places) {
        const place_key key = key_of(p.base);
        bool seen = false;
        for (const place_key& earlier : looked_at)
            seen = seen || (key.directory.exists && earlier == key);
        looked_at.push_back(key);
        if (seen) continue;
        const found_files found = emergency_files_of(p.base);
        if (found.count == 0) continue;
        tell_of(found, p.notes_origin);
        total += found.count;
    }
    if (total == 0) return 0;
    begin_row();
    show_message(total == 1
                     ? "it is left as it is; open it with zeb to get its text back !! ok? "
                     : "they are left as they are; open one with zeb to get its text back !! ok? ");
    wait_for_reply();
    return total;
}

} // namespace zeb
