// What the history costs: instructions and bytes of history per typed key,
// and the time of "d 10000" beside that of its undo and redo. It builds
// against a tree without the history too (bench/history.sh builds it on the
// base revision for the figures before), which then reports the typing and
// the d alone.
//
//   history typing   types 200 lines of 70 letters, a line's run of keys and
//                    a Down each, and says the bytes of history it left
//   history moves    the same keys without the letters
//   history delete [ROUNDS]   times d 10000, its undo and redo (9 rounds)
//
// Keys go through the key loop on the tests' virtual console, as a user's
// would. bench/history.sh counts the instructions of "typing" and "moves"
// with callgrind: their difference is what the letters cost.
#include "commands/commands.h"
#include "files/fresh_start.h"
#include "files/read_file.h"
#include "key_loop.h"
#include "machine/machine_driver.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "platform/virtual_console.h"
#include "settings/editor_settings.h"
#if __has_include("buffer/history.h")
#include "buffer/history.h"
#define ZEB_BENCH_HISTORY 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zeb;

constexpr int typed_lines = 200, keys_per_line = 70;
constexpr int deleted_lines = 10000, text_lines = 12000;

virtual_console screen{25, 80};
std::vector<std::uint16_t> keys_to_give;
std::size_t next_key_at = 0;

std::int16_t give_key() {
    if (next_key_at == keys_to_give.size()) return static_cast<std::int16_t>(keys::shift_f10);
    return static_cast<std::int16_t>(keys_to_give[next_key_at++]);
}
std::int16_t nothing() {
    return 0;
}
[[noreturn]] void throw_ended(int status) {
    throw process_ended{status};
}

// A fresh editor holding `lines` lines read from a file, as start-up reads it.
void fresh_text(const std::string& line, int lines) {
    start_fresh();
    settings.screen_height = 25;
    settings.screen_width = 80;
    settings.text_rows = 23;
    settings.max_lines = 32767;
    std::string bytes;
    for (int i = 0; i < lines; ++i) bytes += line + "\r\n";
    char name[] = "/tmp/zeb-history-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    close(fd);
    edit = {-1, store.top_sentinel, 0, -1, 1, 0};
    read_file(name);
    unlink(name);
}

void run_keys(const std::vector<std::uint16_t>& keys) {
    keys_to_give = keys;
    next_key_at = 0;
    try {
        while (key_loop() == 0) {
        }
    } catch (const process_ended&) {
    }
}

// Keys that type every line of the text full, one run of typing a line.
std::vector<std::uint16_t> typing_keys(bool with_letters) {
    std::vector<std::uint16_t> keys;
    for (int line = 0; line < typed_lines; ++line) {
        for (int i = 0; with_letters && i < keys_per_line; ++i)
            keys.push_back(static_cast<std::uint16_t>('a' + (line + i) % 26));
        keys.push_back(keys::down); // the next line, where typing goes on at its end
    }
    return keys;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A command as one key of the loop: the history's step around it.
double timed_command(const char* text) {
    char command[64];
    std::snprintf(command, sizeof command, "%s", text);
    const auto start = std::chrono::steady_clock::now();
#ifdef ZEB_BENCH_HISTORY
    key_begins();
#endif
    run_command(command);
#ifdef ZEB_BENCH_HISTORY
    key_ends();
#endif
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    install_console(&screen);
    set_exit_handler(throw_ended);
    heap_set_budget(default_heap_budget);
    driver = {nothing, give_key, give_key, nothing, nothing, nothing, nothing};

    if (mode == "typing" || mode == "moves") {
        fresh_text("", typed_lines);
        run_keys(typing_keys(mode == "typing"));
#ifdef ZEB_BENCH_HISTORY
        if (mode == "typing")
            std::printf("bytes of history per typed key: %.1f (%d runs of %d keys, one step "
                        "each)\n",
                        static_cast<double>(history_bytes()) / (typed_lines * keys_per_line),
                        typed_lines, keys_per_line);
#endif
        return 0;
    }
    if (mode != "delete") {
        std::fprintf(stderr, "usage: history typing | moves | delete [ROUNDS]\n");
        return 2;
    }
    // d 10000 of a text of 12000 lines of 60 bytes, and its undo and redo.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    std::vector<double> deletes, undos, redos;
    const std::string line(60, 'x');
    for (int round = 0; round < rounds; ++round) {
        fresh_text(line, text_lines);
        deletes.push_back(timed_command("d 10000"));
#ifdef ZEB_BENCH_HISTORY
        undos.push_back(timed_command("u"));
        if (store.line_count != text_lines) {
            std::printf("the undo did not bring the lines back\n");
            return 1;
        }
        redos.push_back(timed_command("U"));
#endif
    }
    std::printf("d 10000: %.2f ms (median of %d rounds)\n", median(deletes), rounds);
#ifdef ZEB_BENCH_HISTORY
    std::printf("undo of d 10000: %.2f ms\n", median(undos));
    std::printf("redo of d 10000: %.2f ms\n", median(redos));
#endif
    return 0;
}
