// The fresh editor, the scratch file and the invariant checks of the fuzz
// targets.
#include "fuzz_support.h"

#include "buffer/line_store.h"
#include "buffer/sjis.h"
#include "files/fresh_start.h"
#include "files/read_file.h"
#include "machine/machine_driver.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/line_input.h"
#include "platform/process.h"
#include "platform/virtual_console.h"
#include "settings/editor_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb::fuzz {

namespace {

// The console of a fuzz run keeps what the editor can read back from a
// console, the screen's size and the window with its cursor, and no cells:
// no target looks at the screen, and drawing every repaint and message into
// a grid cost most of each run. The cursor moves exactly as on the tests'
// virtual console. ZEB_FUZZ_SCREEN set: the virtual console instead, to look
// at the screen while a failing input is examined.
class cursor_console : public console {
  public:
    screen_size size() override { return size_; }
    void set_window(int left, int top, int right, int bottom) override {
        window_.set(left, top, right, bottom, size_);
    }
    void move_to(int column, int row) override { window_.move(column, row); }
    void cursor(int& column, int& row) override {
        column = window_.column;
        row = window_.row;
    }
    void write(const char* bytes, std::size_t count) override {
        std::ptrdiff_t run = 0; // text bytes since the last line feed or return
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] != '\n' && bytes[i] != '\r') {
                ++run;
                continue;
            }
            advance(run);
            run = 0;
            line_control(bytes[i]);
        }
        advance(run);
    }
    void clear_window() override { window_.column = window_.row = 1; }
    void clear_to_end_of_row() override {}
    void insert_row() override {}
    void delete_row() override {}
    // The standard streams' escape sequences take no room: ESC and the byte
    // after it, or a control sequence ESC [ ... up to its final byte, as the
    // streams read them; every other byte is text.
    void write_stream(const char* bytes, std::size_t count) override {
        auto escape = escape_;
        std::ptrdiff_t run = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char byte = bytes[i];
            if (escape == outside) {
                if (byte == '\x1b') {
                    escape = after_escape;
                } else if (byte == '\n' || byte == '\r') {
                    advance(run);
                    run = 0;
                    line_control(byte);
                } else {
                    ++run;
                }
            } else if (escape == after_escape) {
                escape = byte == '[' ? in_sequence : outside;
            } else if (byte >= 0x40 && byte <= 0x7E) {
                escape = outside;
            }
        }
        advance(run);
        escape_ = escape;
    }
    void flush() override {}
    using console::write;

    void resize(int rows, int columns) {
        size_ = {rows, columns};
        window_.set(1, 1, columns, rows, size_);
    }

  private:
    // Past `count` bytes of text: the cursor stops one column past the
    // window's right edge, where text is cut.
    void advance(std::ptrdiff_t count) {
        const int room = window_.width() + 1 - window_.column;
        if (room > 0) window_.column += count < room ? static_cast<int>(count) : room;
    }
    // A line feed: column 1 of the next row, none past the bottom one; a
    // carriage return: column 1.
    void line_control(char byte) {
        window_.column = 1;
        if (byte == '\n' && window_.row < window_.height()) ++window_.row;
    }
    screen_size size_{25, 80};
    text_window window_;
    enum { outside, after_escape, in_sequence } escape_ = outside;
};

const bool grid_wanted = std::getenv("ZEB_FUZZ_SCREEN") != nullptr;
cursor_console lean_screen;
virtual_console grid_screen{25, 80};

// Every reply is an empty line: a prompt gets Enter at once.
class empty_replies : public char_source {
  public:
    int next_char() override { return '\r'; }
};
empty_replies enter_only;

std::int16_t nothing() {
    return 0;
}
std::int16_t no_key_now() {
    return no_key;
}
std::int16_t shift_f10() {
    return static_cast<std::int16_t>(keys::shift_f10);
}

[[noreturn]] void throw_ended(int status) {
    throw process_ended{status};
}

// The scratch directory (made once per process) and the file in it, in
// memory where the system has a file system there (writing a file on a disk
// file system cost more than the rest of a read). The current directory
// stays: libFuzzer names its corpus relative to it.
char scratch_dir[64];
char scratch_name[sizeof scratch_dir + 8];
int home_dir_fd = -1; // where a run in the scratch directory came from

// Remove every entry of the scratch directory but `keep` (the fuzzer's
// runs write only plain files there).
void empty_scratch_dir(const char* keep) {
    DIR* dir = opendir(scratch_dir);
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            (keep != nullptr && std::strcmp(entry->d_name, keep) == 0))
            continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

void remove_scratch_dir() {
    empty_scratch_dir(nullptr);
    rmdir(scratch_dir);
}

bool made_in(const char* parent) {
    std::snprintf(scratch_dir, sizeof scratch_dir, "%s/zeb-fuzz-XXXXXX", parent);
    return mkdtemp(scratch_dir) != nullptr;
}

void make_scratch_dir() {
    if (scratch_dir[0] != '\0') return;
    if (!made_in("/dev/shm") && !made_in("/tmp")) {
        std::perror("zeb fuzz: scratch directory");
        std::abort();
    }
    std::snprintf(scratch_name, sizeof scratch_name, "%s/F.TXT", scratch_dir);
    // Gone at a normal end. Not at a crash: libFuzzer's own death callback
    // saves the crashing input then, and there may be only one.
    std::atexit(remove_scratch_dir);
}

} // namespace

in_scratch_dir::in_scratch_dir() : home_fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    make_scratch_dir();
    empty_scratch_dir("F.TXT");
    if (home_fd_ < 0 || chdir(scratch_dir) != 0) {
        std::perror("zeb fuzz: scratch directory");
        std::abort();
    }
    home_dir_fd = home_fd_;
}

in_scratch_dir::~in_scratch_dir() {
    if (fchdir(home_fd_) != 0) std::perror("zeb fuzz: back from the scratch directory");
    close(home_fd_);
    home_dir_fd = -1;
}

std::string input::bytes(std::size_t n) {
    if (n > size_ - at_ || empty()) n = empty() ? 0 : size_ - at_;
    std::string taken(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return taken;
}

std::string input::until(std::uint8_t stop) {
    std::string taken;
    while (!empty()) {
        const std::uint8_t b = byte();
        if (b == stop) break;
        taken += static_cast<char>(b);
    }
    return taken;
}

void start_afresh(std::int16_t max_lines) {
    make_scratch_dir();
    heap_release_all();
    heap_set_budget(default_heap_budget);
    if (grid_wanted)
        install_console(&grid_screen);
    else
        install_console(&lean_screen);
    set_exit_handler(throw_ended);
    set_char_source(&enter_only);
    driver = {nothing, no_key_now, shift_f10, nothing, nothing, nothing, nothing};
    start_fresh();
    settings.max_lines = max_lines;
    set_screen(25, 80);
}

void set_screen(int rows, int columns) {
    lean_screen = cursor_console{};
    lean_screen.resize(rows, columns);
    if (grid_wanted) grid_screen.resize(rows, columns);
    settings.screen_height = static_cast<std::int16_t>(rows);
    settings.screen_width = static_cast<std::int16_t>(columns);
    settings.text_rows = static_cast<std::int16_t>(rows - 2);
}

const char* scratch_file(const std::string& bytes) {
    // The file stays open for writing from one run to the next: its bytes
    // are written over from the start and cut to the new length.
    static int fd = -1;
    // A save by the run before puts a new file under the name (the old one
    // becomes the backup): open the name again then.
    struct stat held, named;
    if (fd >= 0 && (fstat(fd, &held) != 0 || stat(scratch_name, &named) != 0 ||
                    held.st_ino != named.st_ino || held.st_dev != named.st_dev)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) fd = open(scratch_name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        std::perror("zeb fuzz: scratch file");
        std::abort();
    }
    return scratch_name;
}

void read_first_file(const std::string& bytes) {
    if (read_file(scratch_file(bytes)) != 0) end_process(0); // as start-up ends
}

namespace {

// The checks classify bytes themselves rather than with the editor's
// char_kind: they do not then lean on the code they check, and the
// fuzzer's coverage is not steered by calls that only the checks make.
// The class of the byte at pos of a line's text, as a line is read from
// its start: a byte after a first byte is its second byte; the '\n', the
// NUL and anything past them are single bytes.
int kind_at(const char* text, int pos) {
    int kind = single_byte;
    for (int i = 0; i <= pos; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n' || b == '\0') return single_byte;
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        kind = kind == first_byte ? second_byte : lead ? first_byte : single_byte;
    }
    return kind;
}

// The column of a line's '\n'.
int line_end_of(const char* text) {
    return static_cast<int>(std::strlen(text)) - 1;
}

} // namespace

void fail(const char* after, const char* what) {
    std::fprintf(stderr, "zeb fuzz: after %s: %s (line %d of %d, col %d, window row %d)\n", after,
                 what, edit.current_line, store.line_count, edit.cursor_col, edit.window_row);
    if (edit.current_node && edit.current_node != store.top_sentinel) {
        std::fprintf(stderr, "zeb fuzz: the current line:");
        for (int i = 0; i < line_text_size && edit.current_node->text[i]; ++i)
            std::fprintf(stderr, " %02X", static_cast<unsigned char>(edit.current_node->text[i]));
        std::fprintf(stderr, "\n");
    }
    // Back where libFuzzer was started, which writes the failing input
    // there (a relative artifact prefix), before the scratch directory goes.
    if (home_dir_fd >= 0 && fchdir(home_dir_fd) != 0) std::perror("zeb fuzz: home directory");
    remove_scratch_dir();
    std::abort();
}

void check_store(const char* after) {
    if (const char* fault = line_store_fault()) fail(after, fault);
}

void check_window(const char* after, bool settled) {
    if (edit.window_row > edit.current_line) fail(after, "the window starts above line 0");
    if (!settled) return;
    if (edit.window_row < 0 || edit.window_row >= settings.text_rows)
        fail(after, "window_row outside the text area");
    if (edit.screen_row != edit.window_row + 1) fail(after, "screen_row is not window_row + 1");
}

void check_cursor(const char* after) {
    const int line_end = line_end_of(edit.current_node->text);
    if (edit.cursor_col < 0 || edit.cursor_col > line_end)
        fail(after, "cursor_col outside the line");
    if (kind_at(edit.current_node->text, edit.cursor_col) == second_byte)
        fail(after, "cursor_col on a second byte");
}

bool cursor_off_second_byte() {
    const char* text = edit.current_node->text;
    const int line_end = line_end_of(text);
    return kind_at(text, edit.cursor_col < line_end ? edit.cursor_col : line_end) != second_byte;
}

bool stuck_past_last_line_end() {
    return edit.current_line == store.line_count - 1 &&
           edit.cursor_col > line_end_of(edit.current_node->text);
}

bool join_may_pair(int lines) {
    line_node* n = edit.current_node;
    for (int i = 0; i < lines && n != store.bottom_sentinel; ++i, n = n->down) {
        const int line_end = line_end_of(n->text);
        if (line_end > 0 && kind_at(n->text, line_end - 1) == first_byte) return true;
    }
    return false;
}

void check_cursor_after_typing(const char* after) {
    const char* text = edit.current_node->text;
    if (edit.cursor_col < 1) fail(after, "cursor_col not after the byte typed");
    if (kind_at(text, edit.cursor_col) == second_byte &&
        kind_at(text, edit.cursor_col - 1) != first_byte)
        fail(after, "cursor_col on a second byte");
}

} // namespace zeb::fuzz
