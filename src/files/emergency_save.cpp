// The emergency file. The key loop saves with the store between two edits;
// the crash step saves from inside a signal handler, so everything here
// after prepare_emergency_save is done in fixed buffers with
// async-signal-safe calls, and works when memory is short.
#include "files/emergency_save.h"

#include "buffer/history.h"
#include "buffer/line_store.h"
#include "platform/dos_writer.h"
#include "platform/file_names.h"
#include "platform/fixed_text.h"
#include "platform/printable.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "settings/editor_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zeb {

namespace {

constexpr std::size_t path_room = 4096;

// Where a save may go, in the order tried: BASE.save and its numbered
// names, as paths on disk.
struct save_place {
    char base[path_room];
    bool notes_origin; // away from the file: the file keeps a note of whose text it is
};
save_place places[3];
int place_count = 0;
char origin[path_room] = ""; // the file being edited, from the root; "" without a name
char saved_path[path_room];

void add_place(const std::string& base, bool notes_origin) {
    if (base.size() >= path_room) return;
    save_place& place = places[place_count++];
    std::memcpy(place.base, base.c_str(), base.size() + 1);
    place.notes_origin = notes_origin;
}

// The store's lines one by one, for dos_save_emergency. Bounded by the most
// lines a store holds, so that a list a fault has cut cannot loop.
struct line_walk {
    const line_node* node;
    int left;
};

std::size_t next_line(const char*& bytes, void* state) {
    line_walk& walk = *static_cast<line_walk*>(state);
    if (!walk.node || !walk.node->down || walk.left-- <= 0) return 0;
    bytes = walk.node->text;
    const std::size_t length = strnlen(bytes, line_text_size);
    walk.node = walk.node->down;
    return length;
}

// What save_and_end and the crash step tell on the error output: where a
// changed text went, or why it could not be kept; nothing for an unchanged
// text. Saves first.
void save_and_describe(fixed_text& message) {
    if (!text_changed()) return;
    if (const char* path = emergency_save()) {
        message.add("zeb: the changed text was saved to ");
        add_printable(message, path);
    } else {
        const char* description = strerrordesc_np(errno);
        message.add("zeb: the changed text could not be saved: ");
        if (description)
            message.add(description);
        else
            message.add("error ").add_number(static_cast<unsigned long>(errno));
    }
    message.add("\n");
}

// A fault, or an ending that insists: in the signal handler, once the
// terminal is given back.
void save_at_crash(int) {
    char text[path_room * 4 + 128];
    fixed_text message(text, sizeof text);
    save_and_describe(message);
    write_without_waiting(2, message.text(), message.length());
}

} // namespace

void prepare_emergency_save() {
    place_count = 0;
    origin[0] = '\0';
    std::string name;
    if (settings.file_name[0] != '\0') {
        if (name_to_disk(settings.file_name, name)) add_place(name, false);
        const std::string full = absolute_name(name);
        if (full.size() < path_room) std::memcpy(origin, full.c_str(), full.size() + 1);
    }
    add_place("zeb", true);
    const char* home = std::getenv("HOME");
    if (home && *home) add_place(std::string(home) + "/zeb", true);
    set_crash_step(save_at_crash);
}

const char* emergency_save() {
    int error_number = ENOENT;
    for (int i = 0; i < place_count; ++i) {
        line_walk walk{store.top_sentinel ? store.top_sentinel->down : nullptr, max_store_lines};
        error_number = dos_save_emergency(places[i].base, emergency_save_tries,
                                          places[i].notes_origin ? origin : nullptr, next_line,
                                          &walk, saved_path, sizeof saved_path);
        if (error_number == 0) return saved_path;
    }
    errno = error_number;
    return nullptr;
}

void save_and_end(int signal_number) {
    char text[path_room * 4 + 128];
    fixed_text message(text, sizeof text);
    save_and_describe(message); // before anything that could wait on the terminal
    run_process_end_hooks();    // the terminal first, so that the message stays
    write_without_waiting(2, message.text(), message.length());
    end_process(128 + signal_number);
}

} // namespace zeb
