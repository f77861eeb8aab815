// Start-up in its fixed order, the environment it reads, the key loop, and
// the orderly end.
#include "startup.h"

#include "buffer/line_store.h"
#include "buffer/rings.h"
#include "files/emergency_notice.h"
#include "files/emergency_save.h"
#include "files/fresh_start.h"
#include "files/pause.h"
#include "files/read_file.h"
#include "key_loop.h"
#include "machine/host_pc.h"
#include "machine/machine_driver.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/error_output.h"
#include "platform/file_names.h"
#include "platform/memory_reserve.h"
#include "platform/printable.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sjis_bytes.h"
#include "platform/terminal.h"
#include "platform/terminal_start.h"
#include "screen/follow_size.h"
#include "screen/store_messages.h"
#include "settings/editor_settings.h"
#include "settings/read_decimal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace zeb {

namespace {

// The key file's name in the editor's form, as the file services take it
// (bytes with no CP932 form held as "\xNN"); a value over 127 bytes is cut
// at the end of a whole character or stand-in.
void set_key_file_name(const char* value) {
    const std::string name = name_from_disk(value);
    std::size_t length = 0;
    while (length < name.size()) {
        std::size_t step =
            is_lead_byte(static_cast<unsigned char>(name[length])) && length + 1 < name.size() ? 2
                                                                                               : 1;
        if (name[length] == '\\' && name.compare(length + 1, 1, "x") == 0) step = 4;
        if (length + step > sizeof settings.key_file_name - 1) break;
        length += step;
    }
    std::memcpy(settings.key_file_name, name.data(), length);
    settings.key_file_name[length] = '\0';
}

// The first argument as the editor's form of a file name: its bytes, with
// stand-ins for those that cannot be shown. False (with a message) when it
// is too long: a name is never cut short, as that would edit another file.
bool take_file_name(const char* argument) {
    const std::string name = name_from_disk(argument);
    if (name.size() >= sizeof settings.file_name) {
        std::fprintf(stderr, "zeb: the file name %s is longer than %zu bytes\n",
                     printable(argument).c_str(), sizeof settings.file_name - 1);
        return false;
    }
    std::memcpy(settings.file_name, name.c_str(), name.size() + 1);
    return true;
}

void measure_screen() {
    take_screen_size(the_console().size());
    if (settings.text_rows < 0) {
        error_printf("cant get WINDOW size.\n");
        end_process(0);
    }
}

} // namespace

int read_environment() {
    const char* length = std::getenv("ZEBLEN");
    if (length) {
        std::int16_t value = 0;
        settings.max_lines = read_decimal(length, value) ? value : 0;
    } else {
        settings.max_lines = default_max_lines;
    }
    const char* key_file = std::getenv("ZEBFKEY");
    set_key_file_name(key_file ? key_file : default_key_file_name);
    return 0;
}

namespace {

// Start-up cannot have the memory it needs (the line store's first records,
// the converters, anything else): it gives up with exit status 0 and the
// message on the error output once the terminal is given back, since the
// screen may have nothing left to draw it with.
[[noreturn]] void give_up_for_memory() {
    drop_last_frame();
    run_process_end_hooks();
    restore_terminal(); // taken, perhaps, before the console could be made
    std::fputs("zeb: No more memory / malloc failed.\n", stderr);
    std::fflush(stderr);
    std::_Exit(0);
}

// Start-up once the terminal is taken, the key loop and the orderly end.
[[noreturn]] void start_and_edit(const char* file_name) {
    if (start_fresh() != 0 || !open_conversions()) give_up_for_memory();
    read_environment();
    install_host_pc();
    install_machine_driver(driver, 0);
    driver.init();
    restore_driver_at_process_end();
    measure_screen();
    the_console().clear_window();
    std::memcpy(settings.file_name, file_name, sizeof settings.file_name);
    prepare_emergency_save();
    const int read = read_file(settings.file_name);
    if (read == no_memory) end_process(0); // not even one line could be had
    if (read == read_refused) {
        // The user does not want the file edited as it reads: end, with the
        // file untouched.
        the_console().clear_window();
        end_process(exit_file_refused);
    }
    tell_of_emergency_files(settings.file_name);
    int status = 0;
    while (status == 0) {
        renew_memory_reserve();
        try {
            status = key_loop();
        } catch (const std::bad_alloc&) {
            // What the key was doing is abandoned, as every operation is
            // that finds no memory; the text is as it was before it.
            the_console().set_window(1, 1, settings.screen_width, settings.screen_height);
            report_no_memory(1);
            wait_for_reply();
        }
    }
    the_console().clear_window();
    end_process(status);
}

} // namespace

int run_editor(int argc, char** argv) {
    char file_name[sizeof settings.file_name] = "";
    if (argc > 1) {
        if (!take_file_name(argv[1])) return 2;
        std::memcpy(file_name, settings.file_name, sizeof file_name);
    }
    keep_memory_reserve();
    try {
        // Checked before the terminal is touched, so nothing needs undoing.
        if (!start_terminal()) {
            std::fprintf(stderr, "zeb: standard input and output must be a terminal\n");
            return 2;
        }
        // From here on an ending signal waits for the key loop, which keeps the text.
        note_ending_signals(true);
        start_and_edit(file_name);
    } catch (const std::bad_alloc&) {
        give_up_for_memory();
    }
}

} // namespace zeb
