// The screen-truth fuzzer's editor: a fresh one per run, its keyboard and
// its reply lines played from a random generator.
#include "screen_fuzz.h"

#include "buffer/line_store.h"
#include "files/fresh_start.h"
#include "files/read_file.h"
#include "key_loop.h"
#include "machine/machine_driver.h"
#include "platform/heap.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "platform/terminal_console.h"
#include "platform/virtual_console.h"
#include "screen_truth.h"
#include "settings/editor_settings.h"
#include "strict_terminal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

namespace zeb::test {

namespace {

// Thrown by check() to get out of the key loop from inside a key read; the reason is already in
// failure_, so it carries nothing.
struct stop_run {};

// A xorshift generator: the same seed plays the same run again. The state must not be 0, which
// would yield 0 for ever. A call gives 0 to n-1, and n must be positive.
struct random_numbers {
    unsigned long long state;
    int operator()(int n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<unsigned long long>(n));
    }
};

// Pieces of text: ASCII, kanji, characters terminals draw narrow, half-width
// kana, a control byte.
const char* const pieces[] = {"abc",      "line ",    "x",        " ",        "\x93\xfa\x96\x7b",
                              "\x8c\xea", "\x81\xa6", "\x83\xbf", "\x84\x9f", "\xb1\xb2",
                              "\x01",     "0123",     "\x81\x40", "\x88\x9f", "~\\"};

// Command lines of the prompt; "" is the empty command.
const char* const commands[] = {"",     "d",  "d3",    "a",    "a0", "y",   "y2", "p",
                                "p0",   "p1", "x",     "x3",   "o",  "j5",  "J$", "J-3",
                                "J+30", "J0", "/line", "?abc", "/x", "!",   "v",  "c",
                                "t",    "z",  "D2",    "Y",    "O",  ":12", "/",  "?"};

// Plays the user on both sides of the editor: read_key() supplies keys to the key loop,
// next_char() the characters of prompt replies. What the editor draws passes through an in-memory
// file into term_, and before a new key is chosen that screen is compared with the editor's own
// state.
class fuzz_run : public char_source {
  public:
    // The added 1 keeps the generator's state from being 0 when the seed is 0.
    fuzz_run(unsigned seed, long keys, int rows, int columns, bool undo_keys)
        : next_{seed * 2654435761ull + 1}, keys_left_(keys), term_(rows, columns),
          undo_keys_(undo_keys) {
        fd_ = memfd_create("zeb-screen", 0);
        console_ = std::make_unique<terminal_console>(fd_, rows, columns);
    }
    ~fuzz_run() { close(fd_); }

    screen_fuzz_result run(int rows, int columns);
    int next_char() override;
    std::int16_t read_key();

  private:
    void take_output();
    void check();
    std::uint16_t random_key(bool& shift);
    // Keeps the last 40 events, enough to show what led up to a failure without the whole run.
    void note(const std::string& what) {
        trail_.push_back(what);
        if (trail_.size() > 40) trail_.pop_front();
    }

    random_numbers next_;
    long keys_left_, keys_done_ = 0;
    int fd_;
    std::unique_ptr<terminal_console> console_;
    strict_terminal term_;
    std::deque<std::string> trail_;
    std::string failure_;
    std::string reply_;
    std::size_t reply_at_ = 0;
    bool in_reply_ = false;
    bool command_next_ = false; // the next reply is the command prompt's
    bool shift_ = false;
    std::uint16_t pending_trail = 0; // the second byte of a kanji typed
    bool undo_keys_;
};

// The driver's hooks are plain functions with no object of their own, so they find the run here;
// only one run can be under way at a time.
fuzz_run* current = nullptr;

void fuzz_run::take_output() {
    console_->flush();
    // The console's writes move the file offset, so the offset is the number of bytes waiting.
    // pread leaves it where it is.
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end <= 0) return;
    std::string bytes(static_cast<std::size_t>(end), '\0');
    if (pread(fd_, bytes.data(), bytes.size(), 0) != end) return;
    term_.feed(bytes);
    if (ftruncate(fd_, 0) != 0) return;
    // ftruncate does not move the offset; without this, the next output would land after a gap of
    // zero bytes and the terminal would be fed those too.
    lseek(fd_, 0, SEEK_SET);
}

void fuzz_run::check() {
    editor_view view;
    // Starts below the top sentinel and stops at the node with nothing below it, so neither end
    // node counts as a line.
    for (line_node* n = store.top_sentinel->down; n && n->down; n = n->down) {
        const char* end = std::strchr(n->text, '\n');
        view.lines.emplace_back(n->text, end ? static_cast<std::size_t>(end - n->text)
                                             : std::strlen(n->text));
    }
    view.current_line = edit.current_line;
    view.cursor_col = edit.cursor_col;
    view.top_line = edit.current_line - edit.window_row;
    view.file_name = settings.file_name;
    view.vi = std::strcmp(settings.mode_word, "VI") == 0;
    std::string wrong = screen_truth(term_, view);
    if (!wrong.empty()) {
        failure_ = wrong;
        // Unwinds through the key loop to run(), which reports failure_.
        throw stop_run{};
    }
}

std::uint16_t fuzz_run::random_key(bool& shift) {
    shift = next_(4) == 0;
    const bool vi = std::strcmp(settings.mode_word, "VI") == 0;
    using namespace keys;
    // The arrows are listed twice, so each comes up twice as often as any other key here.
    static const std::uint16_t specials[] = {up,   down,   left,    right,     up,   down,
                                             left, right,  page_up, page_down, home, end,
                                             del,  insert, f2,      ctrl_home};
    for (;;) {
        // Out of 20 draws, on average 9 give a key from specials, 2 Enter, 2 a kanji and 3 a
        // printable character; the remaining 4 are split evenly among Backspace, Tab, the prompt
        // keys and control keys. A draw that VI mode forbids is made again.
        const int kind = next_(20);
        if (kind < 9) {
            const std::uint16_t key = specials[next_(std::size(specials))];
            // Ctrl-Home's low byte is "w": in VI mode it writes the file.
            if (vi && key == keys::ctrl_home) continue;
            return key;
        }
        if (kind < 11) return keys::enter;
        if (kind < 12) return keys::backspace;
        if (kind < 13) return keys::tab;
        if (kind < 14) return next_(2) ? keys::escape : keys::f1;
        if (kind < 15) {
            if (undo_keys_ && next_(3) != 0) return next_(3) != 0 ? 0x001A : 0x0019; // Ctrl-Z, Ctrl-Y
            return 0x000C;
        }
        if (kind < 17) { // a kanji, as its two bytes
            static const std::uint16_t kanji[] = {0x93fa, 0x967b, 0x8cea, 0x81a6, 0x83bf, 0x849f};
            const std::uint16_t k = kanji[next_(std::size(kanji))];
            // For 0x93fa this call returns 0x93 and keeps 0xFA, which read_key() hands out next,
            // ahead of everything else.
            pending_trail = k & 0xFF;
            shift = false;
            return k >> 8;
        }
        // Space plus 0 to 94 covers printable ASCII, 0x20 to 0x7E.
        const char c = static_cast<char>(' ' + next_(95));
        // In VI mode a lower-case letter is a command: none of files, shells
        // or quitting.
        if (vi && std::strchr("eqrwsz", c)) continue;
        return static_cast<unsigned char>(c);
    }
}

std::int16_t fuzz_run::read_key() {
    take_output();
    // The second byte goes out before check(), so the screen is not judged between the two halves
    // of a character. It does not count as a key either.
    if (pending_trail) {
        const std::uint16_t trail = pending_trail;
        pending_trail = 0;
        return static_cast<std::int16_t>(trail);
    }
    check();
    // About one call in 200 resizes instead, to 4 to 30 rows and 80 columns, or one time in four
    // 40 to 100. Console and model terminal must get the same size, or the comparison would fail
    // on its own account. A resize uses up no key.
    if (keys_left_ > 0 && next_(200) == 0) {
        const int rows = 4 + next_(27), columns = next_(4) ? 80 : 40 + next_(61);
        note("resize " + std::to_string(rows) + "x" + std::to_string(columns));
        console_->resize(rows, columns);
        term_.resize(rows, columns);
        return no_key; // the key loop follows the new size and asks again
    }
    // Once the keys are used up, each further call gives Shift-F10, which ends the editor.
    if (keys_left_-- <= 0) return static_cast<std::int16_t>(keys::shift_f10);
    ++keys_done_;
    bool shift;
    const std::uint16_t key = random_key(shift);
    shift_ = shift;
    // Set afresh at each key, so that a mark left by an earlier key cannot choose the wrong kind
    // of reply.
    command_next_ = key == keys::escape || key == keys::f1;
    char name[32];
    std::snprintf(name, sizeof name, "key %04X%s", key, shift ? " shift" : "");
    note(name);
    return static_cast<std::int16_t>(key);
}

int fuzz_run::next_char() {
    // The first call of a reply chooses it, later calls hand it out a byte at a time, and a CR
    // closes it: "d3" takes three calls, the empty reply one. Output is taken in here but not
    // checked, as the screen is showing a prompt.
    if (!in_reply_) {
        take_output();
        in_reply_ = true;
        reply_at_ = 0;
        if (command_next_) {
            command_next_ = false;
            reply_ = commands[next_(std::size(commands))];
        } else {
            static const char* const replies[] = {"", "0", "1", "-1", "abc", "line 1", "3"};
            reply_ = replies[next_(std::size(replies))];
        }
        note("reply \"" + reply_ + "\"");
    }
    // The cast keeps bytes from 0x80 up from turning into negative numbers.
    if (reply_at_ < reply_.size()) return static_cast<unsigned char>(reply_[reply_at_++]);
    in_reply_ = false;
    return '\r';
}

std::int16_t read_key_hook() {
    return current->read_key();
}
std::int16_t shift_hook() {
    return 0;
}
std::int16_t nothing() {
    return 0;
}

// Turns the editor's exit into an exception, so that it ends the run and not the test process.
[[noreturn]] void throw_ended(int status) {
    throw process_ended{status};
}

// Makes 5 to 64 lines of at most 11 pieces each. A piece that would take the line past 78 bytes
// ends it, so a two-byte character is never cut in half; a line may be empty.
std::string random_text(random_numbers& next) {
    std::string text;
    for (int lines = 5 + next(60); lines > 0; --lines) {
        std::string line;
        for (int n = next(12); n > 0; --n) {
            const std::string piece = pieces[next(std::size(pieces))];
            if (line.size() + piece.size() > 78) break;
            line += piece;
        }
        text += line + "\r\n";
    }
    return text;
}

} // namespace

screen_fuzz_result fuzz_run::run(int rows, int columns) {
    // The editor's state is global, so each run starts by dropping what the last one left, before
    // start_fresh() builds a new one.
    heap_release_all();
    heap_set_budget(default_heap_budget);
    install_console(console_.get());
    set_exit_handler(throw_ended);
    set_char_source(this);
    driver = {nothing, read_key_hook, read_key_hook, shift_hook, nothing, nothing, nothing};
    start_fresh();
    settings.screen_height = static_cast<std::int16_t>(rows);
    settings.screen_width = static_cast<std::int16_t>(columns);
    settings.text_rows = static_cast<std::int16_t>(rows - 2);

    char dir[] = "/tmp/zeb-screen-fuzz-XXXXXX";
    screen_fuzz_result result;
    if (!mkdtemp(dir)) {
        result.failure = "no scratch directory";
        return result;
    }
    const std::string name = std::string(dir) + "/F.TXT";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        const std::string text = random_text(next_);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The run stands in its scratch directory: whatever a command might
    // write lands there and goes with it.
    char here[4096];
    const bool have_here = getcwd(here, sizeof here) != nullptr;
    if (chdir(dir) != 0) {
        result.failure = "cannot enter the scratch directory";
        return result;
    }
    try {
        // The loop can end in three ways: process_ended is the proper end and leaves failure_
        // empty, stop_run comes with failure_ set, and a result other than 0 counts as a failure
        // in itself.
        read_file(name.c_str());
        while (key_loop() == 0) {
        }
        failure_ = "the key loop asked for the end";
    } catch (const process_ended&) {
    } catch (const stop_run&) {
    }
    if (have_here && chdir(here) != 0) failure_ += " (and the directory could not be left)";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Static, because the pointer stays installed after this function returns.
    static virtual_console idle{25, 80}; // nothing points at the finished console
    install_console(&idle);
    set_char_source(nullptr);
    result.keys = keys_done_;
    result.failure = failure_;
    for (const std::string& step : trail_) result.trail += step + "\n";
    return result;
}

screen_fuzz_result run_screen_fuzz(unsigned seed, long keys, int rows, int columns,
                                   bool undo_keys) {
    fuzz_run run(seed, keys, rows, columns, undo_keys);
    current = &run;
    screen_fuzz_result result = run.run(rows, columns);
    current = nullptr;
    return result;
}

} // namespace zeb::test
