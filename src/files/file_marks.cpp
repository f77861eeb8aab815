// The editor's memory of files: a few entries, looked at only around a read
// or a write, so plain lists do. A list is held to a number of names no
// session comes near; past it the oldest entry goes.
#include "files/file_marks.h"

#include <string>
#include <vector>

namespace zeb {

namespace {

constexpr std::size_t most_entries = 256;

struct named_state {
    std::string name;
    file_identity state;
};

std::vector<named_state>& states() {
    static std::vector<named_state> list;
    return list;
}

std::vector<partial_file>& marks() {
    static std::vector<partial_file> list;
    return list;
}

} // namespace

void remember_state(const char* name, const file_identity& state) {
    for (named_state& entry : states())
        if (entry.name == name) {
            entry.state = state;
            return;
        }
    if (states().size() == most_entries) states().erase(states().begin());
    states().push_back({name, state});
}

const file_identity* remembered_state(const char* name) {
    for (const named_state& entry : states())
        if (entry.name == name) return &entry.state;
    return nullptr;
}

void mark_partial(const partial_file& mark) {
    forget_partial(mark.file);
    if (marks().size() == most_entries) marks().erase(marks().begin());
    marks().push_back(mark);
}

const partial_file* find_partial(const file_identity& file) {
    for (const partial_file& mark : marks())
        if (mark.file.same_file(file)) return &mark;
    return nullptr;
}

void forget_partial(const file_identity& file) {
    std::erase_if(marks(), [&](const partial_file& mark) { return mark.file.same_file(file); });
}

void forget_all_files() {
    states().clear();
    marks().clear();
}

} // namespace zeb
