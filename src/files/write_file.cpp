// write_file: the line store becomes a DOS text file; the old one becomes
// its backup. The order of the steps is what keeps the old text safe:
//
//   1. the file is checked: only a regular file the user may write is
//      written, and a write that would lose text elsewhere is asked about
//   2. the new text goes to a temporary file and is flushed to disk
//   3. the old file gets its backup name as well (a hard link, or a copy
//      when the file is written in place)
//   4. the temporary file takes the name, replacing the old file in one step
//
// At no moment is the name without a file, and a failure at any step leaves
// the old file as it was.
#include "files/write_file.h"

#include "buffer/line_store.h"
#include "files/file_marks.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/error_output.h"
#include "platform/line_input.h"
#include "platform/signals.h"
#include "screen/no_memory.h"
#include "screen/window.h"
#include "settings/editor_settings.h"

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

// The reasons to ask before writing over the file the writer was opened
// on, one line each on the error output; their count.
int show_reasons(const char* path, const dos_writer& file) {
    console& screen = the_console();
    int found = 0;
    auto reason = [&](const char* format, auto... values) {
        screen.write_stream(found == 0 ? "\n" : "", found == 0 ? 1 : 0);
        screen.write_stream(red, sizeof red - 1);
        screen.stream_printf("%s: ", path);
        screen.stream_printf(format, values...);
        screen.write_stream(normal, sizeof normal - 1);
        screen.clear_to_end_of_row(); // no part of the prompt is left beside it
        screen.write_stream("\n", 1);
        ++found;
    };
    const file_identity now = file.old_identity();
    if (const partial_file* mark = find_partial(now)) {
        if (mark->after_ctrl_z)
            reason("%lld bytes after a Ctrl-Z are not in the editor", mark->bytes_left);
        else if (mark->lines_read == 0)
            reason("%s", "it could not be read; none of it is in the editor");
        else
            reason("only %d lines were read; %lld bytes are not in the editor", mark->lines_read,
                   mark->bytes_left);
    }
    if (const file_identity* then = remembered_state(path); then && !(*then == now))
        reason("%s", "The file has been changed since reading it");
    if (now.exists && std::strcmp(path, settings.file_name) != 0 &&
        !file.backup_name_free(fallback_backup_name))
        reason("%s", "no backup name is free, so its only copy would be lost");
    return found;
}

// The one check before a write: every reason to ask is shown, and the
// question is asked once. True when there is none, or the answer is yes.
bool write_is_wanted(const char* path, const dos_writer& file) {
    if (show_reasons(path, file) == 0) return true;
    the_console().stream_printf("write it anyway? y/[n] ");
    the_console().clear_to_end_of_row();
    char answer[sizeof settings.reply_buffer];
    read_reply(answer, sizeof answer);
    return answer[0] == 'y' || answer[0] == 'Y';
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
    if (!write_is_wanted(path, file)) return -1;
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

    file.keep_backup(fallback_backup_name);
    if (!file.commit()) return report_failure(path, file.error(), true);
    // What was asked about has been answered: the file now holds this text.
    forget_partial(file.old_identity());
    remember_state(path, dos_identity(path));
    if (std::strcmp(path, settings.file_name) == 0) text_changed = false;
    return 0;
}

} // namespace zeb
