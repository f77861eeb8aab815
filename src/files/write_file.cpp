// write_file: the line store becomes a DOS text file; the old one becomes
// its backup. The order of the steps is what keeps the old text safe:
//
//   1. the file is checked: only a regular file the user may write is
//      written
//   2. the old file gets its backup name as well (a hard link, or a
//      complete copy, synced, when the file is written in place)
//   3. the one check: a write that would lose text (no backup among its
//      reasons) is asked about; when the file changed while asked, step 2
//      is made again and the question asked again
//   4. the new text goes to a temporary file and is flushed to disk
//   5. the temporary file takes the name, replacing the old file in one step
//
// At no moment is the name without a file, and a failure at any step leaves
// the old file as it was. Written in place, the name holds a part of the
// new text for a moment, while the copy holds the old one and the message
// on the screen names it.
#include "files/write_file.h"

#include "buffer/history.h"
#include "buffer/line_store.h"
#include "files/file_marks.h"
#include "files/pause.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_writer.h"
#include "platform/error_output.h"
#include "platform/line_input.h"
#include "platform/signals.h"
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
// on (its backup made already), one line each on the error output; their
// count.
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
    if (file.backup_missing()) reason("no backup can be made: %s", file.backup_failure());
    return found;
}

// The one check before a write: every reason to ask is shown, and the
// question is asked once; a write in place without a copy of the old text
// names its risk. True when there is no reason, or the answer is yes.
bool write_is_wanted(const char* path, const dos_writer& file) {
    if (show_reasons(path, file) == 0) return true;
    the_console().stream_printf(file.in_place() && !file.has_copy()
                                    ? "if the write fails, the file may be damaged;"
                                      " write it anyway? y/[n] "
                                    : "write it anyway? y/[n] ");
    the_console().clear_to_end_of_row();
    char answer[sizeof settings.reply_buffer];
    read_reply(answer, sizeof answer);
    return answer[0] == 'y' || answer[0] == 'Y';
}

// The backup is made before the check, which must say when there is none,
// and again after the answer when the file changed while the question was
// up, so that it holds the file as it is when written; the question is
// then asked again. True when the write may go on.
bool backup_and_check(const char* path, dos_writer& file) {
    for (;;) {
        file.keep_backup(fallback_backup_name);
        if (!write_is_wanted(path, file)) {
            file.drop_backup();
            return false;
        }
        if (file.backup_is_current()) break;
    }
    if (file.in_place() && !file.has_copy()) file.accept_risk(); // the question named it
    return true;
}

// A write in place failed and the old text could not be put back: say so
// plainly, and where the old text is.
int report_damage(const char* path, const dos_writer& file) {
    show_error(path, file.error(), true);
    const std::string copy = file.backup_name();
    if (copy.empty())
        show_error("", "WARNING: the file may be damaged and no copy of its old text exists;",
                   false);
    else
        error_printf("%sWARNING: the file may be damaged; its old text is in %s;%s\n", red,
                     copy.c_str(), normal);
    show_error("", "do not quit until the file is written", false);
    // What is on disk now is this save's doing, not another program's.
    remember_state(path, dos_identity(path));
    wait_for_reply();
    return -1;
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
        if (no_reply(read_name_reply(reply, sizeof reply, prompt))) return -1;
        if (reply[0] != '!' && std::strlen(reply) >= write_path_size)
            return report_failure("", "the file name is longer than 63 bytes", true);
        set_path(path, reply[0] == '!' ? settings.file_name : reply);
    }

    dos_writer file;
    if (!file.open(path)) return report_failure(path, file.error(), false);
    if (!backup_and_check(path, file)) return -1;
    console& screen = the_console();
    const char* form = settings.write_mode == 0 ? "(TV)" : "";
    screen.stream_printf(" Zeb File %s Saveing%s ...", path, form);
    if (file.in_place() && file.has_copy())
        screen.stream_printf(" its old text is in %s", file.backup_name().c_str());
    screen.clear_to_end_of_row();
    screen.flush(); // seen before the writing starts

    char out[output_line_size];
    int lines = 0;
    for (line_node* node = store.top_sentinel->down; node && node->down; node = node->down) {
        output_line(node->text, out);
        if (!file.write(out, std::strlen(out))) break;
        ++lines;
    }
    if (!file.flush()) {
        file.drop_backup(); // the old file keeps its name, and there is nothing to back up
        return report_failure(path, file.error(), true);
    }
    if (!file.commit())
        return file.damaged() ? report_damage(path, file)
                              : report_failure(path, file.error(), true);
    // What was asked about has been answered: the file now holds this text.
    forget_partial(file.old_identity());
    remember_state(path, dos_identity(path));
    if (std::strcmp(path, settings.file_name) == 0) note_text_saved();
    char note[write_path_size + 48];
    std::snprintf(note, sizeof note, " Zeb File %s written%s: %d line%s", path, form, lines,
                  lines == 1 ? "" : "s");
    leave_note(note);
    return 0;
}

} // namespace zeb
