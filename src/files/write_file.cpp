// write_file: the line store becomes a DOS text file; the old one becomes
// its backup. The order of the steps is what keeps the old text safe:
//
//   1. the new text goes to a temporary file and is flushed to disk
//   2. the old file is renamed to its backup name
//   3. the temporary file takes the name (if that fails, step 2 is undone)
//
// Where the directory allows no temporary file, the text is written in
// place and no backup can be made there.
#include "files/write_file.h"

#include "buffer/line_store.h"
#include "editor_settings.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/error_output.h"
#include "platform/line_input.h"
#include "platform/terminal.h"
#include "screen/window.h"

#include <cstring>

namespace zeb {

namespace {

constexpr char prompt[] = "write_file DISK file name => ?";
constexpr char red[] = "\x1b[31m";
constexpr char normal[] = "\x1b[m";

// Copy a name into the path, cut to what it holds.
void set_path(char* path, const char* name) {
    std::size_t length = strnlen(name, write_path_size - 1);
    std::memcpy(path, name, length);
    path[length] = '\0';
}

// "PATH: DESCRIPTION" and a line end on the error output (only the
// description when there is no path).
void show_error(const char* path, const char* description, bool on_new_row) {
    error_printf("%s%s%s%s%s%s\n", on_new_row ? "\n" : "", red, path, *path ? ": " : "",
                 description, normal);
}

// Show the error, then wait for the user's reply so that it is seen before
// the screen is repainted. Returns -1.
int report_failure(const char* path, const char* description, bool on_new_row) {
    show_error(path, description, on_new_row);
    wait_for_reply();
    return -1;
}

// Move the old file out of the way; the name it now has, or nullptr when it
// has none (no old file, or both backup names are taken).
const char* keep_old_file(const char* path, char* backup) {
    std::strcpy(backup, path);
    std::strcat(backup, ".bak");
    if (dos_rename(path, backup) == 0) return backup;
    if (dos_rename(path, fallback_backup_name) == 0) return fallback_backup_name;
    return nullptr;
}

// One stored line in its written form.
void output_line(const char* text, char* out) {
    if (settings.write_mode == 0) {
        tv_line(text, out);
        return;
    }
    std::size_t length = strnlen(text, line_text_size);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

void tv_line(const char* text, char* out) {
    int n = 0;
    while (n < line_text_size && text[n] != '\0' && text[n] != '\n') ++n;
    std::memcpy(out, text, static_cast<std::size_t>(n));
    if (n % 2 == 0) {
        if (n >= 2 && text[n - 1] == ' ')
            --n;
        else
            out[n++] = ' ';
    }
    out[n++] = '\n';
    out[n] = '\0';
}

int write_file(const char* name) {
    const ending_signals_held saving; // a second SIGTERM waits for the save's end
    char path[write_path_size];
    set_path(path, name[0] == '!' ? settings.file_name : name);
    if (path[0] == '\0') {
        paint_line(1, 0, prompt);
        // Read more than a path holds, so that a longer name is refused
        // rather than written under a cut name.
        char reply[sizeof settings.reply_buffer];
        if (read_name_reply(reply, sizeof reply, prompt) == reply_cancelled) return -1;
        if (reply[0] != '!' && std::strlen(reply) >= write_path_size)
            return report_failure("", "the file name is longer than 63 bytes", true);
        set_path(path, reply[0] == '!' ? settings.file_name : reply);
    }

    dos_writer file;
    if (!file.open(path)) return report_failure(path, file.error(), false);
    console& screen = the_console();
    screen.stream_printf(settings.write_mode == 0 ? " Zeb File %s Saveing(TV) ..."
                                                  : " Zeb File %s Saveing ...",
                         path);
    screen.clear_to_end_of_row();
    screen.flush(); // seen before the writing starts

    char out[output_line_size];
    for (line_node* node = store.top_sentinel->down; node && node->down; node = node->down) {
        output_line(node->text, out);
        if (!file.write(out, std::strlen(out))) return report_failure(path, file.error(), true);
    }
    if (!file.flush()) return report_failure(path, file.error(), true);

    char backup[backup_name_size];
    const char* kept = file.in_place() ? nullptr : keep_old_file(path, backup);
    if (!file.commit()) {
        show_error(path, file.error(), true);
        if (kept && dos_rename(kept, path) != 0)
            show_error(kept, "the old text is kept under this name", false);
        wait_for_reply();
        return -1;
    }
    if (std::strcmp(path, settings.file_name) == 0) text_changed = false;
    return 0;
}

} // namespace zeb
