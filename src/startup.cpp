// Start-up in its fixed order, the key loop, and the ways the editor ends.
#include "startup.h"

#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "editor_settings.h"
#include "files/emergency_notice.h"
#include "files/emergency_save.h"
#include "files/read_file.h"
#include "key_loop.h"
#include "machine/host_pc.h"
#include "machine/machine_driver.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/error_output.h"
#include "platform/printable.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "screen/follow_size.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zeb {

void exit_editor() {
    if (driver.restore) driver.restore();
    end_process(0);
}

namespace {

// The first argument as a CP932 file name; false (with a message) when it
// cannot be one. A name is never cut short: that would edit another file.
bool take_file_name(const char* argument) {
    std::string name;
    if (!locale_to_cp932(argument, name)) {
        std::fprintf(stderr, "zeb: the file name %s cannot be written in Shift-JIS\n",
                     printable(argument).c_str());
        return false;
    }
    // A character that shares its Shift-JIS code with another (the yen sign
    // and the backslash) would open a file of another name.
    if (!locale_name_to_cp932(argument, name)) {
        std::fprintf(stderr,
                     "zeb: the file name %s does not come back unchanged from Shift-JIS;"
                     " it would name another file\n",
                     printable(argument).c_str());
        return false;
    }
    if (name.size() >= sizeof settings.file_name) {
        std::fprintf(stderr, "zeb: the file name %s is longer than %zu bytes\n",
                     printable(argument).c_str(), sizeof settings.file_name - 1);
        return false;
    }
    std::memcpy(settings.file_name, name.c_str(), name.size() + 1);
    return true;
}

void measure_screen() {
    console& screen = the_console();
    const screen_size size = screen.size();
    settings.screen_height = static_cast<std::int16_t>(size.rows);
    settings.screen_width = static_cast<std::int16_t>(size.columns);
    screen.set_window(1, 1, settings.screen_width, settings.screen_height);
    settings.text_rows = static_cast<std::int16_t>(settings.screen_height - 2);
    if (settings.text_rows < 0) {
        error_printf("cant get WINDOW size.\n");
        exit_editor();
    }
}

void set_start_values() {
    settings.command_line[0] = '\0';
    std::strcpy(settings.mode_word, "NOVI");
    edit.cursor_col = 0;
    edit.screen_row = 1;
    edit.current_line = -1;
    edit.window_row = -1;
}

} // namespace

int run_editor(int argc, char** argv) {
    char file_name[sizeof settings.file_name] = "";
    if (argc > 1) {
        if (!take_file_name(argv[1])) return 2;
        std::memcpy(file_name, settings.file_name, sizeof file_name);
    }
    // Checked before the terminal is touched, so nothing needs undoing.
    if (!start_terminal()) {
        std::fprintf(stderr, "zeb: standard input and output must be a terminal\n");
        return 2;
    }
    set_ending_handler(save_and_end);
    init_line_store();
    read_environment();
    empty_rings();
    install_host_pc();
    install_machine_driver(driver, 0);
    driver.init();
    measure_screen();
    set_resize_handler(follow_screen_size);
    the_console().clear_window();
    set_start_values();
    std::memcpy(settings.file_name, file_name, sizeof file_name);
    read_file(settings.file_name);
    tell_of_emergency_files(settings.file_name);
    int status;
    while ((status = key_loop()) == 0) {
    }
    the_console().clear_window();
    driver.restore();
    end_process(status);
}

} // namespace zeb
