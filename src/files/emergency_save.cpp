// The emergency file. Run from the key wait, never inside a signal handler:
// the store is then between two edits, with every link in place.
#include "files/emergency_save.h"

#include "buffer/history.h"
#include "buffer/line_store.h"
#include "platform/dos_writer.h"
#include "platform/file_names.h"
#include "platform/printable.h"
#include "platform/process.h"
#include "settings/editor_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zeb {

namespace {

// Every line of the store, each ending in LF.
std::string store_text() {
    std::string text;
    if (!store.top_sentinel) return text;
    for (const line_node* node = store.top_sentinel->down; node && node->down; node = node->down)
        text += node->text;
    return text;
}

enum class outcome { saved, taken, failed };

// The first free name of base.save, base.save.1 ...: saved; every name
// taken: taken; anything else going wrong: failed.
outcome save_as(const std::string& base, std::string& saved_path) {
    for (int i = 0; i < emergency_save_tries; ++i) {
        std::string path = base + ".save";
        if (i > 0) {
            path += '.';
            path += std::to_string(i);
        }
        const int error_number = dos_write_new(path.c_str(), store_text());
        if (error_number == EEXIST) continue;
        if (error_number != 0) {
            errno = error_number;
            return outcome::failed;
        }
        saved_path = path;
        return outcome::saved;
    }
    return outcome::taken;
}

void say(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}

} // namespace

bool emergency_save(std::string& saved_path) {
    std::string name;
    if (settings.file_name[0] != '\0' && name_to_disk(settings.file_name, name) &&
        save_as(name, saved_path) == outcome::saved)
        return true;
    if (save_as("zeb", saved_path) == outcome::saved) return true;
    const char* home = std::getenv("HOME");
    return home && *home && save_as(std::string(home) + "/zeb", saved_path) == outcome::saved;
}

void save_and_end(int signal_number) {
    std::string message;
    if (text_changed()) {
        std::string path;
        int error_number = 0;
        if (emergency_save(path)) {
            message = "zeb: the changed text was saved to " + printable(path) + "\n";
        } else {
            error_number = errno;
            message = "zeb: the changed text could not be saved: ";
            message += std::strerror(error_number);
            message += "\n";
        }
    }
    run_process_end_hooks(); // the terminal first, so that the message stays
    say(message);
    end_process(128 + signal_number);
}

} // namespace zeb
